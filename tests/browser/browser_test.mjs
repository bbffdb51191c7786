// The web page in a real browser: headless Chromium, driven by puppeteer-core,
// types the same key scripts as the headless tests and compares the canvas
// with the headless --png of the same script:
//   a) the title screen; a page waiting at a prompt runs no timer faster than
//      the cursor's blink;
//   b) the form with a rejection message;
//   c) a whole pass (the graphics screen, pixel for pixel); the question
//      that follows runs no timer at all; N ends the program with status 0,
//      and the page says so;
//   d) a missing table: the program's own fatal report, then status 255;
//      "Start again" starts a fresh program; a short table: its report too;
//   e) Ctrl+C and Ctrl+Pause at a prompt are BREAK: "*Break*", status 0;
//   f) the bell is an 800 Hz tone, and where audio is blocked the program
//      carries on without it;
//   g) "Save PNG" downloads the screen as shown, and the picture follows the
//      page when it changes size; on a phone's narrow page the picture is
//      reduced with every line kept;
//   h) the page loads fast: korvanis.wasm under 1 MB, the title screen in
//      under a second;
//   i) a script's synthetic key events are not the keyboard (one with an
//      8 MB key text included), the key bridge refuses texts of that size,
//      and a trap of the program on a key's way is the page's own message
//      with "Start again".
// Usage: node browser_test.mjs SITE_DIR KORVANIS_BINARY
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import puppeteer from 'puppeteer-core';

const [siteArgument, korvanisArgument] = process.argv.slice(2);
if (!siteArgument || !korvanisArgument) {
  console.error('usage: node browser_test.mjs SITE_DIR KORVANIS_BINARY');
  process.exit(2);
}
const site = path.resolve(siteArgument);
const korvanis = path.resolve(korvanisArgument);
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korvanis-browser-'));
const tables = ['1RESARY.DAT', '5RESARY.DAT', '10RESARY.DAT', 'CAPTRARY.DAT', 'POTARRAY.DAT'];

let failures = 0;
function fail(message) {
  console.log(`FAIL: ${message}`);
  failures += 1;
}
function pass(message) {
  console.log(`ok: ${message}`);
}

// ---- Palette PNGs as the headless presenter writes them ----

function paeth(left, up, corner) {
  const p = left + up - corner;
  const pa = Math.abs(p - left);
  const pb = Math.abs(p - up);
  const pc = Math.abs(p - corner);
  if (pa <= pb && pa <= pc) return left;
  return pb <= pc ? up : corner;
}

// Palette PNGs as the headless presenter writes them, and the RGB(A) ones
// the browser writes; the pixels as RGB.
function readPng(file) {
  const data = fs.readFileSync(file);
  let at = 8;
  let width = 0;
  let height = 0;
  let depth = 0;
  let colourType = 0;
  let palette = [];
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const kind = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    at += 12 + length;
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      colourType = body[9];
      if (![2, 3, 6].includes(colourType) || (colourType !== 3 && depth !== 8)) {
        throw new Error(`${file}: PNG of colour type ${colourType}, depth ${depth}`);
      }
    } else if (kind === 'PLTE') {
      palette = [];
      for (let i = 0; i < body.length; i += 3) palette.push([body[i], body[i + 1], body[i + 2]]);
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const channels = { 2: 3, 3: 1, 6: 4 }[colourType];
  const stride = Math.ceil((width * depth * channels) / 8);
  const bpp = Math.max(1, (depth * channels) / 8);
  const rgb = new Uint8Array(width * height * 3);
  const indices = colourType === 3 ? new Uint8Array(width * height) : null;
  let previous = new Uint8Array(stride);
  let offset = 0;
  for (let y = 0; y < height; y += 1) {
    const filter = raw[offset];
    const line = Uint8Array.from(raw.subarray(offset + 1, offset + 1 + stride));
    offset += 1 + stride;
    for (let i = 0; i < stride; i += 1) {
      const left = i >= bpp ? line[i - bpp] : 0;
      const up = previous[i];
      const corner = i >= bpp ? previous[i - bpp] : 0;
      if (filter === 1) line[i] = (line[i] + left) & 0xff;
      else if (filter === 2) line[i] = (line[i] + up) & 0xff;
      else if (filter === 3) line[i] = (line[i] + ((left + up) >> 1)) & 0xff;
      else if (filter === 4) line[i] = (line[i] + paeth(left, up, corner)) & 0xff;
    }
    previous = line;
    for (let x = 0; x < width; x += 1) {
      if (colourType !== 3) {
        rgb.set(line.subarray(x * channels, x * channels + 3), (y * width + x) * 3);
        continue;
      }
      let index;
      if (depth === 8) {
        index = line[x];
      } else {
        const perByte = 8 / depth;
        const shift = 8 - depth * ((x % perByte) + 1);
        index = (line[Math.floor(x / perByte)] >> shift) & ((1 << depth) - 1);
      }
      rgb.set(palette[index], (y * width + x) * 3);
      indices[y * width + x] = index;
    }
  }
  return { width, height, rgb, indices, palette };
}

// ---- The headless program ----

function headless(name, keys, dataDirectory) {
  const png = path.join(work, `${name}.png`);
  const dump = path.join(work, `${name}.dump`);
  const args = ['--headless', '--keys', keys, '--png', png, '--dump', dump];
  if (dataDirectory) args.push('--data', dataDirectory);
  try {
    execFileSync(korvanis, args, { stdio: 'ignore' });
  } catch (error) {
    // Status 3: the script ended while the program waits for a key.
    if (error.status !== 3) throw error;
  }
  return { png, dump: fs.readFileSync(dump, 'utf8') };
}

// ---- A static server of its own, on a free port ----

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
function serve(root) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/korvanis.html' : name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// ---- Keys: the key-script names as browser key presses ----

const named = {
  ENTER: ['Enter'], ESC: ['Escape'], BACKSPACE: ['Backspace'], TAB: ['Tab'], DEL: ['Delete'],
  INS: ['Insert'], HOME: ['Home'], END: ['End'], LEFT: ['ArrowLeft'], RIGHT: ['ArrowRight'],
  UP: ['ArrowUp'], DOWN: ['ArrowDown'], PGUP: ['PageUp'], PGDN: ['PageDown'],
  'CTRL-LEFT': ['Control', 'ArrowLeft'], 'CTRL-RIGHT': ['Control', 'ArrowRight'],
  'CTRL-HOME': ['Control', 'Home'], 'CTRL-END': ['Control', 'End'],
  'CTRL-PGUP': ['Control', 'PageUp'], 'CTRL-PGDN': ['Control', 'PageDown'],
  BREAK: ['Control', 'Pause'], 'CTRL-\\': ['Control', 'Backslash'],
  'CTRL-]': ['Control', 'BracketRight'], LF: ['Control', 'Enter'], LBRACE: ['{'],
};
for (let n = 1; n <= 12; n += 1) named[`F${n}`] = [`F${n}`];
for (let c = 65; c <= 90; c += 1) {
  named[`CTRL-${String.fromCharCode(c)}`] = ['Control', `Key${String.fromCharCode(c)}`];
}

function presses(script) {
  const result = [];
  for (let i = 0; i < script.length; i += 1) {
    if (script[i] === '{') {
      const end = script.indexOf('}', i);
      const name = script.slice(i + 1, end);
      if (!named[name]) throw new Error(`no browser key for {${name}}`);
      result.push(named[name]);
      i = end;
    } else {
      result.push([script[i]]);
    }
  }
  return result;
}

async function waitUntilIdle(page, what) {
  try {
    await page.waitForFunction(() => window.korvanisPage && window.korvanisPage.idle(),
                               { timeout: 10000, polling: 20 });
    return true;
  } catch (error) {
    fail(`${what}: the page did not come to wait for a key`);
    return false;
  }
}

// Types each key when the program waits for one, as the headless
// presenter hands them over.
async function type(page, script, what) {
  for (const keys of presses(script)) {
    if (!(await waitUntilIdle(page, what))) return false;
    const modifiers = keys.slice(0, -1);
    for (const modifier of modifiers) await page.keyboard.down(modifier);
    await page.keyboard.press(keys[keys.length - 1]);
    for (const modifier of modifiers.reverse()) await page.keyboard.up(modifier);
  }
  return true;
}

async function waitForEnd(page, what) {
  try {
    await page.waitForFunction(() => window.korvanisPage && !window.korvanisPage.running &&
                                      window.korvanisPage.exitStatus !== null,
                               { timeout: 10000, polling: 20 });
  } catch (error) {
    fail(`${what}: the program did not end`);
    return null;
  }
  return page.evaluate(() => ({
    status: window.korvanisPage.exitStatus,
    shown: document.getElementById('ended').classList.contains('shown'),
    text: document.getElementById('ended-text').textContent,
  }));
}

// ---- The canvas, scaled back to the console's pixels ----

// The canvas pixel that shows each console pixel, as the window test reads
// the window: the centre of its nearest-neighbour block. Text screens show
// 9-dot cells; the PNG has 8-dot cells, so the ninth column is skipped.
async function canvasAsScreen(page, width, height) {
  const base64 = await page.evaluate((w, h) => {
    const canvas = document.getElementById('screen');
    const sourceWidth = h === 400 ? 720 : 640;
    const column = h === 400 ? (x) => Math.floor(x / 8) * 9 + (x % 8) : (x) => x;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const out = new Uint8Array(w * h * 3);
    for (let y = 0; y < h; y += 1) {
      const cy = Math.floor(((2 * y + 1) * canvas.height) / (2 * h));
      for (let x = 0; x < w; x += 1) {
        const cx = Math.floor(((2 * column(x) + 1) * canvas.width) / (2 * sourceWidth));
        const at = (cy * canvas.width + cx) * 4;
        out.set([pixels[at], pixels[at + 1], pixels[at + 2]], (y * w + x) * 3);
      }
    }
    let text = '';
    for (let i = 0; i < out.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, out.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }, width, height);
  return Buffer.from(base64, 'base64');
}

// A picture of the shown screen (720x400 text mode or 640x480) against the
// headless PNG of the same screen (640x400 or 640x480): the number of
// pixels that differ, and the first.
function differences(picture, expected) {
  const textMode = picture.width === 720 && picture.height === 400 && expected.height === 400;
  if (!textMode && (picture.width !== expected.width || picture.height !== expected.height)) {
    return { wrong: expected.width * expected.height, first: `size ${picture.width}x${picture.height}` };
  }
  let wrong = 0;
  let first = null;
  for (let y = 0; y < expected.height; y += 1) {
    for (let x = 0; x < expected.width; x += 1) {
      const sx = textMode ? Math.floor(x / 8) * 9 + (x % 8) : x;
      const at = (y * picture.width + sx) * 3;
      const want = (y * expected.width + x) * 3;
      if (picture.rgb[at] !== expected.rgb[want] || picture.rgb[at + 1] !== expected.rgb[want + 1] ||
          picture.rgb[at + 2] !== expected.rgb[want + 2]) {
        wrong += 1;
        if (!first) first = `(${x}, ${y})`;
      }
    }
  }
  return { wrong, first };
}

// The cursor blinks, so a text screen is compared again until a frame
// matches (for two seconds).
async function expectPicture(page, png, what) {
  const expected = readPng(png);
  let message = '';
  for (let attempt = 0; attempt < 16; attempt += 1) {
    const got = await canvasAsScreen(page, expected.width, expected.height);
    let wrong = 0;
    let first = null;
    for (let i = 0; i < expected.rgb.length; i += 3) {
      if (got[i] !== expected.rgb[i] || got[i + 1] !== expected.rgb[i + 1] ||
          got[i + 2] !== expected.rgb[i + 2]) {
        wrong += 1;
        if (!first) {
          const p = i / 3;
          first = `(${p % expected.width}, ${Math.floor(p / expected.width)})`;
        }
      }
    }
    if (wrong === 0) {
      pass(`${what}: all ${expected.width}x${expected.height} pixels match the headless picture`);
      return true;
    }
    message = `${wrong} pixels differ, first at ${first}`;
    await new Promise((resolve) => setTimeout(resolve, 125));
  }
  fail(`${what}: the canvas differs from ${path.basename(png)}: ${message}`);
  return false;
}

// ---- A canvas smaller than the picture ----

// The picture pixels [first, last) each canvas pixel shows: the one under its
// centre where the canvas is not smaller, else the box it covers.
function spans(source, target) {
  const out = [];
  for (let t = 0; t < target; t += 1) {
    if (target >= source) {
      const at = Math.floor(((2 * t + 1) * source) / (2 * target));
      out.push([at, at + 1]);
    } else {
      const first = Math.floor((t * source) / target);
      out.push([first, Math.max(first + 1, Math.ceil(((t + 1) * source) / target))]);
    }
  }
  return out;
}

// The graphics screen's palette indices reduced to width x height: in each
// canvas pixel the most frequent drawn colour (one unlike its 8x16 cell's
// most frequent colour) wins, the higher index on a tie; without one, the
// background of the cell under the box's centre.
function reduceScreen(png, width, height) {
  const background = new Uint8Array(80 * 30);
  for (let cell = 0; cell < 80 * 30; cell += 1) {
    const counts = new Array(16).fill(0);
    const cy = Math.floor(cell / 80) * 16;
    const cx = (cell % 80) * 8;
    for (let y = cy; y < cy + 16; y += 1) {
      for (let x = cx; x < cx + 8; x += 1) counts[png.indices[y * png.width + x]] += 1;
    }
    background[cell] = counts.indexOf(Math.max(...counts));
  }
  const cellOf = (x, y) => Math.floor(y / 16) * 80 + Math.floor(x / 8);
  const columns = spans(png.width, width);
  const rows = spans(png.height, height);
  const out = new Uint8Array(width * height);
  rows.forEach(([top, bottom], ty) => {
    columns.forEach(([left, right], tx) => {
      const counts = new Array(16).fill(0);
      for (let y = top; y < bottom; y += 1) {
        for (let x = left; x < right; x += 1) {
          const colour = png.indices[y * png.width + x];
          if (colour !== background[cellOf(x, y)]) counts[colour] += 1;
        }
      }
      let best = background[cellOf(Math.floor((left + right - 1) / 2), Math.floor((top + bottom - 1) / 2))];
      let bestCount = 0;
      counts.forEach((count, colour) => {
        if (count > 0 && count >= bestCount) {
          best = colour;
          bestCount = count;
        }
      });
      out[ty * width + tx] = best;
    });
  });
  return out;
}

// The canvas, smaller than the graphics screen, against the headless PNG
// reduced by the same rule, pixel for pixel; and every pixel the program
// drew in a colour other than the blue field's and the black panel's shows
// in its canvas pixel in a colour other than those two.
async function expectReducedPicture(page, png, what) {
  const expected = readPng(png);
  const { width, height, base64 } = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  const rgba = Buffer.from(base64, 'base64');
  if (width >= expected.width) {
    fail(`${what}: the canvas is ${width}x${height}, not smaller than the picture`);
    return false;
  }
  const reduced = reduceScreen(expected, width, height);
  let wrong = 0;
  let first = null;
  for (let i = 0; i < width * height; i += 1) {
    const want = expected.palette[reduced[i]];
    if (rgba[4 * i] !== want[0] || rgba[4 * i + 1] !== want[1] || rgba[4 * i + 2] !== want[2]) {
      wrong += 1;
      if (!first) first = `(${i % width}, ${Math.floor(i / width)})`;
    }
  }
  const plain = (r, g, b) => r === 0 && g === 0 && (b === 0 || b === 170);
  let lost = 0;
  for (let y = 0; y < expected.height; y += 1) {
    const ty = Math.floor(((2 * y + 1) * height) / (2 * expected.height));
    for (let x = 0; x < expected.width; x += 1) {
      const at = (y * expected.width + x) * 3;
      if (plain(expected.rgb[at], expected.rgb[at + 1], expected.rgb[at + 2])) continue;
      const tx = Math.floor(((2 * x + 1) * width) / (2 * expected.width));
      const got = 4 * (ty * width + tx);
      if (plain(rgba[got], rgba[got + 1], rgba[got + 2])) lost += 1;
    }
  }
  if (wrong || lost) {
    fail(`${what}: ${wrong} canvas pixels differ from the reduced picture (first at ${first}); ` +
         `${lost} drawn pixels lost`);
    return false;
  }
  pass(`${what}: the ${width}x${height} canvas is the picture reduced, every drawn line shown`);
  return true;
}

// "Save PNG": the downloaded file is the shown screen at its own size.
async function expectSavedPicture(page, png, what) {
  const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#save');
  let file = null;
  for (let i = 0; i < 100 && !file; i += 1) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    file = fs.readdirSync(downloads).find((name) => /^korvanis-\d{8}-\d{6}\.png$/.test(name));
  }
  if (!file) {
    fail(`${what}: no korvanis-YYYYMMDD-HHMMSS.png was downloaded`);
    return;
  }
  const { wrong, first } = differences(readPng(path.join(downloads, file)), readPng(png));
  if (wrong === 0) pass(`${what}: ${file} matches the headless picture`);
  else fail(`${what}: ${file} differs from the headless picture in ${wrong} pixels, first ${first}`);
}

// ---- Timers ----

// Every timer the page starts is recorded with its delay.
function recordTimers() {
  const started = [];
  window.korvanisTimers = started;
  const setTimeoutBefore = window.setTimeout;
  const setIntervalBefore = window.setInterval;
  const frameBefore = window.requestAnimationFrame;
  window.setTimeout = function (handler, delay, ...rest) {
    started.push({ kind: 'timeout', delay: Number(delay) || 0, at: performance.now() });
    return setTimeoutBefore.call(window, handler, delay, ...rest);
  };
  window.setInterval = function (handler, delay, ...rest) {
    started.push({ kind: 'interval', delay: Number(delay) || 0, at: performance.now() });
    return setIntervalBefore.call(window, handler, delay, ...rest);
  };
  window.requestAnimationFrame = function (callback) {
    started.push({ kind: 'frame', delay: 0, at: performance.now() });
    return frameBefore.call(window, callback);
  };
}

// Over two seconds of waiting at a prompt: no interval, no animation frame,
// no timeout shorter than a blink phase (250 ms, some slack for the time
// the wake-up itself takes), and at most one per phase.
async function expectQuietTimers(page, what, { blinking }) {
  const from = await page.evaluate(() => window.korvanisTimers.length);
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const timers = await page.evaluate((n) => window.korvanisTimers.slice(n), from);
  const fast = timers.filter((t) => t.kind !== 'timeout' || t.delay < 200);
  const allowed = blinking ? 10 : 0;
  if (fast.length > 0) {
    fail(`${what}: timers faster than the blink: ${JSON.stringify(fast.slice(0, 5))}`);
  } else if (timers.length > allowed) {
    fail(`${what}: ${timers.length} timers in 2 s while waiting (at most ${allowed})`);
  } else {
    pass(`${what}: ${timers.length} timers in 2 s while waiting, none faster than the blink`);
  }
}

// ---- Audio ----

// Every tone the page starts is recorded with its wave form and frequency.
function recordTones() {
  const tones = [];
  window.korvanisTones = tones;
  const Context = window.AudioContext;
  if (!Context) return;
  const create = Context.prototype.createOscillator;
  Context.prototype.createOscillator = function () {
    const tone = create.call(this);
    const start = tone.start;
    tone.start = function (...when) {
      tones.push({ type: tone.type, frequency: tone.frequency.value });
      return start.apply(tone, when);
    };
    return tone;
  };
}

// A browser that refuses the page any audio.
function blockAudio() {
  window.AudioContext = function () {
    throw new DOMException('audio is not allowed', 'NotAllowedError');
  };
  window.webkitAudioContext = window.AudioContext;
}

// ---- The sessions ----

// ---- The program's module, for the checks that call it directly ----

// Keeps each module the page creates in window.korvanisTestModule.
function captureModule() {
  let create;
  Object.defineProperty(window, 'createKorvanis', {
    configurable: true,
    get() { return create; },
    set(value) {
      create = (options) => value(options).then((module) => {
        window.korvanisTestModule = module;
        return module;
      });
    },
  });
}

// `missing`: the one file the page is expected to find missing.
async function openPage(browser, url, missing = null, audio = recordTones) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768, deviceScaleFactor: 1 });
  await page.evaluateOnNewDocument(recordTimers);
  await page.evaluateOnNewDocument(audio);
  await page.evaluateOnNewDocument(captureModule);
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => {
    const from = message.location().url || '';
    if (message.type() !== 'error' || (missing && from.endsWith(`/${missing}`))) return;
    problems.push(`${message.text()} (${from})`);
  });
  await page.goto(url);
  page.problems = problems;
  return page;
}

function expectNoProblems(page, what) {
  if (page.problems.length > 0) fail(`${what}: errors on the page: ${page.problems.join('; ')}`);
}

async function main() {
  const wasmSize = fs.statSync(path.join(site, 'korvanis.wasm')).size;
  if (wasmSize >= 1024 * 1024) fail(`korvanis.wasm is ${wasmSize} bytes, not under 1 MB`);
  else pass(`korvanis.wasm is ${wasmSize} bytes`);
  const fullSite = path.join(work, 'site');
  fs.cpSync(site, fullSite, { recursive: true });
  // A site and a data directory for the headless program with one table
  // changed: removed (content null) or replaced.
  function withTable(label, name, content) {
    const changedSite = path.join(work, `site-${label}`);
    fs.cpSync(site, changedSite, { recursive: true });
    const data = path.join(work, `data-${label}`);
    fs.mkdirSync(data);
    for (const table of tables) fs.copyFileSync(path.join(site, table), path.join(data, table));
    for (const directory of [changedSite, data]) {
      if (content === null) fs.rmSync(path.join(directory, name));
      else fs.writeFileSync(path.join(directory, name), content);
    }
    return { site: changedSite, data };
  }
  const missing = withTable('missing', '5RESARY.DAT', null);
  // One whole record and part of the next.
  const short = withTable('short', '5RESARY.DAT',
                          fs.readFileSync(path.join(site, '5RESARY.DAT')).subarray(0, 13));

  const full = await serve(fullSite);
  const missingServer = await serve(missing.site);
  const shortServer = await serve(short.site);
  const fullUrl = `http://127.0.0.1:${full.address().port}/korvanis.html`;
  const missingUrl = `http://127.0.0.1:${missingServer.address().port}/korvanis.html`;
  const shortUrl = `http://127.0.0.1:${shortServer.address().port}/korvanis.html`;
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(work, 'profile'),
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--mute-audio',
           '--autoplay-policy=no-user-gesture-required'],
  });
  try {
    // a) The title screen.
    {
      const reference = headless('title', '');
      const page = await openPage(browser, fullUrl);
      if (await waitUntilIdle(page, 'title')) {
        const shown = await page.evaluate(() => Math.round(performance.now()));
        pass(`title: waiting for ENTER ${shown} ms after the page was opened`);
        if (shown > 1000) fail(`title: the title screen took ${shown} ms (more than 1 s)`);
        await expectPicture(page, reference.png, 'title');
        await expectQuietTimers(page, 'title', { blinking: true });
      }
      expectNoProblems(page, 'title');
      await page.close();
    }

    // b) The form, with a frequency it refuses.
    {
      const keys = '{ENTER}0{ENTER}';
      const reference = headless('rejected', keys);
      const page = await openPage(browser, fullUrl);
      if (await type(page, keys, 'rejected') && await waitUntilIdle(page, 'rejected')) {
        await expectPicture(page, reference.png, 'rejected frequency');
      }
      expectNoProblems(page, 'rejected');
      await page.close();
    }

    // c) A whole pass, the question's quiet wait, then N.
    {
      const keys = '{ENTER}1000{ENTER}15{ENTER}5{ENTER}';
      const reference = headless('pass', keys);
      if (!/^screen graphics/m.test(reference.dump)) fail('pass: the headless run did not reach the parts list');
      const page = await openPage(browser, fullUrl);
      if (await type(page, keys, 'pass') && await waitUntilIdle(page, 'pass')) {
        await expectPicture(page, reference.png, 'whole pass');
        await expectQuietTimers(page, 'the Y/N question', { blinking: false });
        await expectSavedPicture(page, reference.png, 'Save PNG of the parts list');
        // Taller than 4:3: the picture fits the width, centred.
        await page.setViewport({ width: 700, height: 900, deviceScaleFactor: 1 });
        await page.waitForFunction(() => document.getElementById('screen').width === 700,
                                   { timeout: 5000 }).catch(() => {});
        await expectPicture(page, reference.png, 'the parts list after a resize');
        // A phone 390 pixels wide: the picture reduced, every line kept;
        // "Save PNG" still gives the whole screen.
        await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1 });
        await page.waitForFunction(() => document.getElementById('screen').width < 400,
                                   { timeout: 5000 }).catch(() => {});
        await expectReducedPicture(page, reference.png, 'the parts list on a phone');
        await expectSavedPicture(page, reference.png, 'Save PNG on a phone');
        await type(page, 'N', 'pass');
        const end = await waitForEnd(page, 'pass');
        if (end) {
          if (end.status !== 0) fail(`pass: exit status ${end.status}, expected 0`);
          else if (!end.shown || !end.text.includes('exit status 0')) fail(`pass: the page does not show the end: ${end.text}`);
          else pass('pass: N ends the program with status 0, and the page says so');
        }
      }
      expectNoProblems(page, 'pass');
      await page.close();
    }

    // d) A missing table, then a fresh start.
    {
      const keys = '{ENTER}1000{ENTER}15{ENTER}5{ENTER}';
      const reference = headless('missing', keys, missing.data);
      if (!/Hit any key to return to system/.test(reference.dump)) fail('missing: the headless run shows no fatal report');
      const page = await openPage(browser, missingUrl, '5RESARY.DAT');
      if (await type(page, keys, 'missing') && await waitUntilIdle(page, 'missing')) {
        await expectPicture(page, reference.png, 'missing table');
        await type(page, 'x', 'missing');
        const end = await waitForEnd(page, 'missing');
        if (end) {
          if (end.status !== 255) fail(`missing: exit status ${end.status}, expected 255`);
          else pass('missing: the fatal report ends the program with status 255');
        }
        await page.click('#restart');
        await page.waitForFunction(() => window.korvanisPage.runs === 2, { timeout: 10000 });
        if (await waitUntilIdle(page, 'start again')) {
          await expectPicture(page, headless('again', '').png, 'start again shows the title');
        }
      }
      expectNoProblems(page, 'missing');
      await page.close();
    }

    // ... and a short one.
    {
      const keys = '{ENTER}1000{ENTER}15{ENTER}5{ENTER}';
      const reference = headless('short', keys, short.data);
      if (!/Hit any key to return to system/.test(reference.dump)) fail('short: the headless run shows no fatal report');
      const page = await openPage(browser, shortUrl);
      if (await type(page, keys, 'short') && await waitUntilIdle(page, 'short')) {
        await expectPicture(page, reference.png, 'short table');
        await type(page, 'x', 'short');
        const end = await waitForEnd(page, 'short');
        if (end && end.status !== 255) fail(`short: exit status ${end.status}, expected 255`);
        else if (end) pass('short: the fatal report ends the program with status 255');
      }
      expectNoProblems(page, 'short');
      await page.close();
    }

    // e) BREAK at a prompt, both ways.
    for (const [name, key] of [['Ctrl+C', '{CTRL-C}'], ['Ctrl+Pause', '{BREAK}']]) {
      const keys = `{ENTER}12${key}`;
      const reference = headless('break', keys);
      const page = await openPage(browser, fullUrl);
      if (await type(page, keys, name) && await waitUntilIdle(page, name)) {
        await expectPicture(page, reference.png, `${name} shows *Break*`);
        await type(page, 'x', name);
        const end = await waitForEnd(page, name);
        if (end && end.status !== 0) fail(`${name}: exit status ${end.status}, expected 0`);
        else if (end) pass(`${name}: the break ends the program with status 0`);
      }
      expectNoProblems(page, name);
      await page.close();
    }

    // f) The bell: UP at the title's prompt sounds it. Then the same with a
    //    browser that refuses audio: nothing breaks, the program goes on.
    {
      const page = await openPage(browser, fullUrl);
      if (await type(page, '{UP}', 'bell') && await waitUntilIdle(page, 'bell')) {
        const tones = await page.evaluate(() => window.korvanisTones);
        if (tones.length === 1 && tones[0].type === 'square' && tones[0].frequency === 800) {
          pass('bell: UP at a prompt sounds one 800 Hz tone');
        } else {
          fail(`bell: tones ${JSON.stringify(tones)}, expected one square wave of 800 Hz`);
        }
      }
      expectNoProblems(page, 'bell');
      await page.close();
    }
    {
      const keys = '{ENTER}{UP}0{ENTER}';
      const reference = headless('blocked', keys);
      const page = await openPage(browser, fullUrl, null, blockAudio);
      if (await type(page, keys, 'blocked audio') && await waitUntilIdle(page, 'blocked audio')) {
        await expectPicture(page, reference.png, 'with audio blocked, the bell is silent and the form goes on');
      }
      expectNoProblems(page, 'blocked audio');
      await page.close();
    }

    // i) Synthetic key events, an oversized key text, and a trap.
    {
      const keys = '{ENTER}0{ENTER}';
      const reference = headless('after-synthetic', keys);
      const page = await openPage(browser, fullUrl);
      if (await waitUntilIdle(page, 'synthetic keys')) {
        await page.evaluate(() => {
          document.dispatchEvent(new KeyboardEvent('keydown', { key: 'x'.repeat(8 << 20) }));
          document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter' }));
        });
        await expectPicture(page, headless('synthetic', '').png,
                            'synthetic key events leave the title screen as it was');
        const taken = await page.evaluate(
          () => window.korvanisTestModule.korvanisKey('KeyX', 'x'.repeat(8 << 20), 0));
        if (taken !== false) fail(`synthetic keys: the bridge took an 8 MB key text (${taken})`);
        else pass('synthetic keys: the bridge refuses an 8 MB key text');
        if (await type(page, keys, 'after synthetic keys') &&
            await waitUntilIdle(page, 'after synthetic keys')) {
          await expectPicture(page, reference.png, 'the keyboard works after synthetic key events');
        }
        expectNoProblems(page, 'synthetic keys');

        // The next key traps in the program (a read far outside its memory).
        await page.evaluate(() => {
          const module = window.korvanisTestModule;
          module.korvanisKey = () => module._korvanis_web_key(-16, -16, 0) !== 0;
        });
        await page.keyboard.press('Enter');
        const stopped = await page.waitForFunction(
          () => window.korvanisPage.failure !== null, { timeout: 5000 }).then(() => true, () => false);
        if (!stopped) {
          fail('trap: the page does not say that the program stopped');
        } else {
          const shown = await page.evaluate(() => ({
            running: window.korvanisPage.running,
            failure: window.korvanisPage.failure,
            shown: document.getElementById('ended').classList.contains('shown'),
            text: document.getElementById('ended-text').textContent,
            status: document.getElementById('status').textContent,
          }));
          if (shown.running || !shown.shown || !/internal error/.test(shown.text) ||
              !/out of bounds/.test(shown.failure) || /Running/.test(shown.status)) {
            fail(`trap: the page shows ${JSON.stringify(shown)}`);
          } else {
            pass(`trap: the page says "${shown.text}" and offers "Start again"`);
          }
          await page.click('#restart');
          await page.waitForFunction(() => window.korvanisPage.runs === 2, { timeout: 10000 });
          if (await waitUntilIdle(page, 'start again after a trap')) {
            await expectPicture(page, headless('after-trap', '').png,
                                'start again after a trap shows the title');
          }
        }
        expectNoProblems(page, 'trap');
      }
      await page.close();
    }
  } finally {
    await browser.close();
    full.close();
    missingServer.close();
    shortServer.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (failures > 0) {
    console.log(`${failures} failure(s)`);
    process.exit(1);
  }
  console.log('all browser checks passed');
}

main().catch((error) => {
  console.log(`FAIL: ${error.stack || error}`);
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(1);
});
