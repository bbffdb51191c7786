// A picture of palette indices as a PNG file, byte for byte as
// `korvanis --schematic` writes it through libpng's simplified writer
// (png_image_write_to_memory, PNG_FORMAT_RGB_COLORMAP, no flags):
//   - IHDR: the palette's colour type, 1, 2, 4 or 8 bits a pixel as the
//     palette has up to 2, 4, 16 or more colours, not interlaced;
//   - sRGB (perceptual), then PLTE;
//   - the image data: each row its filter byte (none, as libpng chooses for
//     a palette) and its indices packed from the high bits down, deflated by
//     zlib at its default level 6 (window 15, memory level 8, the default
//     strategy), in IDAT chunks of libpng's 8192-byte buffer;
//   - IEND.
// The deflate is pako's (npm `pako`), with zlib's own hash
// (legacyHash), which gives zlib's bytes. libpng narrows zlib's window for
// image data of at most 16 KiB; the screens are larger (640x480 at 4 bits
// is 154,080 bytes), so that case is not written here.
import { Deflate } from './pako_deflate.mjs';

const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const idatSize = 8192;
const smallestData = 16 * 1024 + 1;

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A chunk: its length, type, data and the CRC of type and data.
function chunk(type, data) {
  const bytes = new Uint8Array(12 + data.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) bytes[4 + i] = type.charCodeAt(i);
  bytes.set(data, 8);
  view.setUint32(8 + data.length, crc32(bytes.subarray(4, 8 + data.length)));
  return bytes;
}

export function bitDepthOf(colours) {
  if (colours > 16) return 8;
  if (colours > 4) return 4;
  return colours > 2 ? 2 : 1;
}

// The rows as the PNG's image data holds them before deflating.
export function imageData(width, height, indices, depth) {
  const stride = Math.ceil((width * depth) / 8);
  const mask = (1 << depth) - 1;
  const data = new Uint8Array((stride + 1) * height);
  for (let y = 0; y < height; ++y) {
    const row = y * (stride + 1) + 1;  // after the filter byte, 0
    for (let x = 0; x < width; ++x) {
      const bit = x * depth;
      data[row + (bit >> 3)] |= (indices[y * width + x] & mask) << (8 - depth - (bit & 7));
    }
  }
  return data;
}

// `indices` one byte a pixel, row by row; `palette` red, green, blue bytes
// of each colour. Returns the file's bytes.
export function palettePng(width, height, indices, palette) {
  const colours = palette.length / 3;
  if (!Number.isInteger(colours) || colours < 1 || colours > 256) {
    throw new Error(`a palette of ${palette.length} bytes is not 1 to 256 colours`);
  }
  if (indices.length !== width * height) {
    throw new Error(`${indices.length} pixels are not ${width}x${height}`);
  }
  const depth = bitDepthOf(colours);
  const data = imageData(width, height, indices, depth);
  if (data.length < smallestData) {
    throw new Error(`image data of ${data.length} bytes: libpng would narrow zlib's window`);
  }
  const deflate = new Deflate({ level: 6, windowBits: 15, memLevel: 8, strategy: 0, legacyHash: true });
  deflate.push(data, true);
  if (deflate.err) throw new Error(`deflate failed: ${deflate.msg}`);
  const compressed = deflate.result;

  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header[8] = depth;
  header[9] = 3;  // palette; compression, filter and interlace 0
  const parts = [Uint8Array.from(signature), chunk('IHDR', header), chunk('sRGB', Uint8Array.of(0)),
    chunk('PLTE', Uint8Array.from(palette))];
  for (let at = 0; at < compressed.length; at += idatSize) {
    parts.push(chunk('IDAT', compressed.subarray(at, Math.min(compressed.length, at + idatSize))));
  }
  parts.push(chunk('IEND', new Uint8Array(0)));
  const file = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
  let at = 0;
  for (const part of parts) {
    file.set(part, at);
    at += part.length;
  }
  return file;
}
