// The Simulate button's side of the page: the run in the simulation
// worker, its progress and its cancelling, and the plots of its result
// drawn with uPlot (loaded with the first result): the start-up with its
// envelope, the last cycles and the spectrum in dB against the
// fundamental with its harmonics marked, each with axes in units, zoom by
// dragging (a double click zooms out), a readout of the value under the
// pointer and downloads as SVG and PNG. The figures and the points are the
// core's: nothing is worked out here but where to draw them.

// One run at a time in one worker; a cancelled run ends with its worker.
export class SimulationRunner {
  #worker = null;
  #reject = null;

  // Resolves with {figures, plot}; rejects with an Error whose message
  // the page shows. `onDownload(loaded, total)` and `onProgress(simulated,
  // planned)` are told as the run goes.
  run({ netlist, expectedFrequencyHz, predictedPeakVolts }, { onDownload, onProgress } = {}) {
    this.cancel();
    this.#worker ??= new Worker("simulation_worker.js");
    const worker = this.#worker;
    return new Promise((resolve, reject) => {
      this.#reject = reject;
      worker.onmessage = ({ data }) => {
        if (data.type === "download") onDownload?.(data.loaded, data.total);
        else if (data.type === "progress") onProgress?.(data.simulated, data.planned);
        else {
          this.#reject = null;
          if (data.type === "result") resolve(data);
          else reject(new Error(data.message));
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        this.#reject = null;
        this.#worker = null;
        worker.terminate();
        reject(new Error("the simulation stopped: " + (event.message || "the worker failed")));
      };
      worker.postMessage({ netlist, expectedFrequencyHz, predictedPeakVolts });
    });
  }

  get running() {
    return this.#reject !== null;
  }

  cancel() {
    if (!this.#reject) return;
    const reject = this.#reject;
    this.#reject = null;
    this.#worker.terminate();
    this.#worker = null;
    reject(new Error("the simulation was cancelled"));
  }
}

// SI prefixes for the axes' ticks and the readout.
const prefixes = [[1e6, "M"], [1e3, "k"], [1, ""], [1e-3, "m"], [1e-6, "µ"], [1e-9, "n"]];
export function si(value, unit, digits = 4) {
  if (value === null || !Number.isFinite(value)) return "–";
  if (value === 0) return `0 ${unit}`;
  const size = Math.abs(value);
  const [scale, prefix] = prefixes.find(([s]) => size >= s) ?? prefixes.at(-1);
  return `${Number((value / scale).toPrecision(digits))} ${prefix}${unit}`;
}

let uPlotModule = null;
async function chartLibrary() {
  uPlotModule ??= import("./uPlot.esm.js").then((module) => module.default);
  if (!document.querySelector("link[data-uplot]")) {
    const link = document.createElement("link");
    link.rel = "stylesheet";
    link.href = "uPlot.min.css";
    link.dataset.uplot = "";
    document.head.append(link);
  }
  return uPlotModule;
}

// The panels of a result: {key, title, xUnit, yUnit, series:[{label, x, y,
// points}], marks:[x]}.
function panelsOf({ figures, plot }) {
  const panels = [{
    key: "startup", title: "Start-up and envelope", xUnit: "s", yUnit: "V",
    series: [{ label: "output", ...plot.waveform, stroke: "#1f5fbf" },
             { label: "envelope", ...plot.envelope, stroke: "#c0392b" }],
    marks: figures.startupSeconds === null ? [] : [figures.startupSeconds],
  }];
  if (!figures.oscillates) return panels;
  panels.push({
    key: "cycles", title: "The last cycles", xUnit: "s", yUnit: "V",
    series: [{ label: "output", ...plot.settled, stroke: "#1f5fbf" }], marks: [],
  }, {
    key: "spectrum", title: "Spectrum, dB re fundamental", xUnit: "Hz", yUnit: "dB",
    series: [{ label: "level", ...plot.spectrum, stroke: "#1f5fbf" },
             { label: "harmonics", ...plot.harmonics, stroke: "#c0392b", points: true }],
    marks: [],
  });
  return panels;
}

// uPlot wants one x for all series: each series gets its own stretch of
// a shared, sorted x, with nulls elsewhere.
function alignedData(series) {
  const xs = [...new Set(series.flatMap((s) => Array.from(s.x)))].sort((a, b) => a - b);
  const index = new Map(xs.map((x, i) => [x, i]));
  const columns = series.map((s) => {
    const column = new Array(xs.length).fill(null);
    for (let i = 0; i < s.x.length; ++i) column[index.get(s.x[i])] = s.y[i];
    return column;
  });
  return [xs, ...columns];
}

function download(name, blob) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// The chart as it stands (its zoom included) as SVG: the series as paths,
// the axes' ticks and labels as text.
function svgOf(chart, panel) {
  const width = chart.width;
  const height = chart.height;
  const box = chart.bbox;
  const ratio = window.devicePixelRatio || 1;
  const left = box.left / ratio;
  const top = box.top / ratio;
  const plotWidth = box.width / ratio;
  const plotHeight = box.height / ratio;
  const escape = (text) => String(text).replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
  const parts = [`<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
      `viewBox="0 0 ${width} ${height}" font-family="sans-serif" font-size="11">`,
      `<rect width="${width}" height="${height}" fill="white"/>`,
      `<text x="${width / 2}" y="14" text-anchor="middle" font-size="13">${escape(panel.title)}</text>`,
      `<rect x="${left}" y="${top}" width="${plotWidth}" height="${plotHeight}" fill="none" stroke="#888"/>`];
  const xScale = chart.scales.x;
  const yScale = chart.scales.y;
  const px = (x) => left + chart.valToPos(x, "x");
  const py = (y) => top + chart.valToPos(y, "y");
  for (const [i, s] of panel.series.entries()) {
    const data = chart.data[i + 1];
    const xs = chart.data[0];
    let path = "";
    let pen = "M";
    for (let k = 0; k < xs.length; ++k) {
      if (data[k] === null || xs[k] < xScale.min || xs[k] > xScale.max) continue;
      if (s.points) {
        parts.push(`<circle cx="${px(xs[k]).toFixed(1)}" cy="${py(data[k]).toFixed(1)}" r="3" fill="${s.stroke}"/>`);
      } else {
        path += `${pen}${px(xs[k]).toFixed(1)},${py(data[k]).toFixed(1)}`;
        pen = "L";
      }
    }
    if (path) parts.push(`<path d="${path}" fill="none" stroke="${s.stroke}" stroke-width="1"/>`);
  }
  for (const mark of panel.marks) {
    if (mark < xScale.min || mark > xScale.max) continue;
    parts.push(`<line x1="${px(mark)}" x2="${px(mark)}" y1="${top}" y2="${top + plotHeight}" stroke="#27ae60" stroke-dasharray="4 3"/>`);
  }
  const ticks = (min, max, count) => {
    const step = (max - min) / count;
    return Array.from({ length: count + 1 }, (_, k) => min + k * step);
  };
  for (const x of ticks(xScale.min, xScale.max, 5)) {
    parts.push(`<text x="${px(x)}" y="${top + plotHeight + 14}" text-anchor="middle">${escape(si(x, panel.xUnit, 3))}</text>`);
  }
  for (const y of ticks(yScale.min, yScale.max, 4)) {
    parts.push(`<text x="${left - 4}" y="${py(y) + 4}" text-anchor="end">${escape(panel.yUnit === "dB" ? `${Number(y.toPrecision(3))} dB` : si(y, panel.yUnit, 3))}</text>`);
  }
  parts.push("</svg>");
  return parts.join("\n");
}

// Draws the panels of `result` into `container`, replacing what it held.
export async function drawPlots(container, result) {
  const uPlot = await chartLibrary();
  for (const chart of container.querySelectorAll("figure")) chart.uplot?.destroy();
  container.replaceChildren();
  // As wide as the container, within the window (a grid's column may be
  // wider than what shows of it).
  const shown = Math.min(container.getBoundingClientRect().width || 640,
                         document.documentElement.clientWidth - 24);
  const width = Math.max(260, Math.min(shown, 720));
  for (const panel of panelsOf(result)) {
    const figure = document.createElement("figure");
    figure.className = "simulation-plot";
    figure.style.margin = "0 0 1em";
    figure.dataset.panel = panel.key;
    container.append(figure);
    const markPlugin = {
      hooks: {
        draw: (u) => {
          const ctx = u.ctx;
          ctx.save();
          ctx.strokeStyle = "#27ae60";
          ctx.setLineDash([6, 4]);
          for (const mark of panel.marks) {
            const x = u.valToPos(mark, "x", true);
            ctx.beginPath();
            ctx.moveTo(x, u.bbox.top);
            ctx.lineTo(x, u.bbox.top + u.bbox.height);
            ctx.stroke();
          }
          ctx.restore();
        },
      },
    };
    const axisValues = (unit) => (u, values) =>
      values.map((v) => (unit === "dB" ? `${v}` : si(v, unit, 3)));
    const chart = new uPlot({
      title: panel.title,
      width,
      height: Math.max(240, Math.round(width * 0.5)),
      plugins: [markPlugin],
      scales: { x: { time: false } },
      axes: [
        { label: panel.xUnit === "Hz" ? "frequency" : "time", values: axisValues(panel.xUnit) },
        { label: panel.yUnit === "dB" ? "level (dB)" : "output", values: axisValues(panel.yUnit),
          size: 70 },
      ],
      series: [
        { label: panel.xUnit === "Hz" ? "f" : "t", value: (u, v) => si(v, panel.xUnit) },
        ...panel.series.map((s) => ({
          label: s.label,
          stroke: s.stroke,
          spanGaps: true,
          width: s.points ? 0 : 1,
          points: { show: Boolean(s.points), size: 6, fill: s.stroke },
          value: (u, v) => (panel.yUnit === "dB" ? `${v === null ? "–" : v.toFixed(1)} dB`
                                                  : si(v, panel.yUnit)),
        })),
      ],
    }, alignedData(panel.series), figure);
    figure.uplot = chart;
    const buttons = document.createElement("div");
    buttons.className = "simulation-plot-downloads";
    const svgButton = document.createElement("button");
    svgButton.type = "button";
    svgButton.textContent = "SVG";
    svgButton.title = `Download "${panel.title}" as SVG`;
    svgButton.onclick = () =>
      download(`${panel.key}.svg`, new Blob([svgOf(chart, panel)], { type: "image/svg+xml" }));
    const pngButton = document.createElement("button");
    pngButton.type = "button";
    pngButton.textContent = "PNG";
    pngButton.title = `Download "${panel.title}" as PNG`;
    pngButton.onclick = () => chart.ctx.canvas.toBlob((blob) => download(`${panel.key}.png`, blob));
    buttons.append(svgButton, pngButton);
    figure.append(buttons);
  }
}
