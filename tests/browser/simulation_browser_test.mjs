// The page's simulation in headless Chromium: the simulation worker and
// panel (simulation_panel.mjs) on a page of their own beside the site,
// against the desktop program's --simulate:
//   a) the page loads without the engine: it is fetched on the first run,
//      with its download's progress shown;
//   b) the ten designs of simulation_designs.mjs agree with the desktop;
//      a 1 kHz run with the engine loaded is timed, and the page's frames
//      counted while it runs (both printed, not judged: no timed test);
//   c) the plots: three panels of a settled run, one of a run that does
//      not oscillate, each with its SVG and PNG; the SVG is a picture of
//      the panel;
//   d) a cancelled run says so, a fresh worker's first run that does not
//      converge gives its message, and the next run works;
//   e) an engine that cannot be fetched gives its message, and the page
//      goes on working;
//   f) on the designer page (index.html): nothing of the simulation loads
//      with the page; Simulate gives the core's Simulation section, the
//      plots with the Monte Carlo histogram (the core's bins, the desktop
//      figure's title and yield), and each column's JSON report the command
//      line's bytes with "simulation" where --simulate puts it; the engine, under a name with the pinned version, is kept by
//      the service worker, which drops older versions' caches: a later
//      visit simulates without asking the server for it, and with the
//      server gone, the page and its simulation work from what it kept;
//   g) the JFET circuit's columns on the designer page: Simulate shows its
//      progress against the planned run and gives the desktop's
//      Simulation section and "simulation" object (the JSON report
//      otherwise the command line's bytes), and the start-up panel's marks
//      as --plot says them, for the calculated design on a desktop and the
//      bench's on a phone's page, axe-core finding no serious or critical
//      violation on the page with its plots; Cancel and a new entry end a
//      run.
// With a third argument, screenshots of the designer page's plots on a
// desktop and on a phone's page are written into that folder.
//   node simulation_browser_test.mjs SITE_DIR KORVANIS [SCREENSHOT_DIR]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

import puppeteer from "puppeteer-core";

import { designName, desktopJfetRun, desktopRun, disagreements, engineFileOf, jfetDisagreements,
         pickedDesigns, sectionDisagreements, withoutSimulation } from "./simulation_designs.mjs";

const [siteArgument, program, screenshots] = process.argv.slice(2);
if (!siteArgument || !program) {
  console.error("usage: node simulation_browser_test.mjs SITE_DIR KORVANIS [SCREENSHOT_DIR]");
  process.exit(2);
}
const site = path.resolve(siteArgument);
// The engine's script as the site serves it, its name with its version.
const engine = `/${engineFileOf(site)}`;
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const work = fs.mkdtempSync(path.join(os.tmpdir(), "korvanis-simulation-browser-"));

let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) {
    passed += 1;
    console.log(`ok: ${what}`);
  } else {
    failed += 1;
    console.log(`FAIL: ${what}`);
  }
}

// A designer column's JSON report as its button downloads it: the link the
// page makes is caught rather than followed, and its file fetched.
function columnJsonReport(page, title) {
  return page.evaluate((title) => {
    const section = document.querySelector(`section.column[aria-label="${title}"]`);
    const links = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () { links.push(this.href); };
    [...section.querySelectorAll("button")].find((b) => b.textContent === "JSON report").click();
    HTMLAnchorElement.prototype.click = click;
    return fetch(links[0]).then((response) => response.text());
  }, title);
}

// Where two texts that should be the same first part, printed (the check
// that follows judges them).
function noteFirstDifference(what, shown, command) {
  if (shown === command) return;
  let at = 0;
  while (shown[at] === command[at]) ++at;
  console.log(`note: ${what}: the JSON reports differ from ${JSON.stringify(shown.slice(at - 40, at + 80))}` +
              ` against ${JSON.stringify(command.slice(at - 40, at + 80))}`);
}

// The page of the check: the panel's runner and plots, and a frame counter.
const checkPage = `<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Simulation</title>
<style>body { font-family: sans-serif; margin: 8px; } #plots { width: 100%; }</style>
</head><body><p id="status">ready</p><div id="plots"></div>
<script type="module">
import { SimulationRunner, drawPlots } from "./simulation_panel.mjs";
const runner = new SimulationRunner();
const status = document.getElementById("status");
window.frames = 0;
(function count() { window.frames += 1; requestAnimationFrame(count); })();
window.downloads = 0;
window.simulate = async (design) => {
  const started = performance.now();
  const frames = window.frames;
  try {
    const result = await runner.run(design, {
      onDownload: (loaded, total) => { window.downloads += 1;
        status.textContent = "fetching the simulator: " + loaded + " of " + total + " bytes"; },
      onProgress: (simulated, planned) => {
        status.textContent = "simulated " + simulated + " s of " + planned + " s"; },
    });
    const seconds = (performance.now() - started) / 1000;
    await drawPlots(document.getElementById("plots"), result);
    status.textContent = "done";
    return { figures: result.figures, seconds, frames: window.frames - frames };
  } catch (error) {
    status.textContent = error.message;
    return { failure: error.message };
  }
};
window.cancelNow = () => runner.cancel();
</script></body></html>`;

const types = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript",
                ".wasm": "application/wasm", ".css": "text/css" };
const requested = [];
let engineMissing = false;
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
  requested.push(name);
  if (name === "/simulation_check.html") {
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end(checkPage);
    return;
  }
  const file = path.join(site, path.normalize(name));
  if ((engineMissing && name === engine) || !file.startsWith(site + path.sep) ||
      !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                            "Content-Length": fs.statSync(file).size });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${server.address().port}/simulation_check.html`;

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: path.join(work, "profile"),
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run"],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  await page.goto(url, { waitUntil: "networkidle0" });

  // a) Nothing of the engine with the page; its name has the pinned version.
  check(!requested.includes(engine), "the page loads without the engine");
  const pinned = JSON.parse(fs.readFileSync(new URL("package.json", import.meta.url), "utf8"))
    .dependencies["eecircuit-engine"];
  check(engine === `/eecircuit-engine-${pinned}.mjs`, `the engine's name has its version: ${engine}`);

  // b) The ten designs.
  const oneKilohertz = desktopRun(program, { frequency: "1k", supply: "15", tolerance: 5 });
  const plan = (run) => ({ netlist: run.netlist, expectedFrequencyHz: run.expectedFrequencyHz,
                           predictedPeakVolts: run.predictedPeakVolts });
  let first = true;
  let lastNonOscillating = null;
  for (const design of pickedDesigns()) {
    const desktop = desktopRun(program, design);
    const shown = await page.evaluate((d) => window.simulate(d), plan(desktop));
    if (first) {
      check(requested.filter((name) => name === engine).length === 1 &&
            (await page.evaluate(() => window.downloads)) > 0,
            "the first run fetches the engine once, with its progress");
      first = false;
    }
    if (shown.failure) {
      check(false, `${designName(design)}: ${shown.failure}`);
      continue;
    }
    const differences = disagreements(shown.figures, desktop.simulation);
    check(differences.length === 0,
          `${designName(design)} agrees with the desktop${differences.length ? ": " + differences.join(", ") + " differ" : ""}`);
    if (!shown.figures.oscillates) lastNonOscillating = plan(desktop);
  }
  check(requested.filter((name) => name === engine).length === 1,
        "the engine is fetched once for all the runs");

  // The 1 kHz design with the engine loaded: the time and the frames.
  const timed = await page.evaluate((d) => window.simulate(d), plan(oneKilohertz));
  check(!timed.failure && disagreements(timed.figures, oneKilohertz.simulation).length === 0,
        "the 1 kHz design agrees with the desktop");
  console.log(`note: the 1 kHz run took ${timed.seconds?.toFixed(2)} s with the engine loaded; ` +
              `${(timed.frames / timed.seconds).toFixed(0)} frames/s while it ran`);

  // c) The plots of the 1 kHz run: three panels with their downloads.
  const panels = await page.evaluate(() => [...document.querySelectorAll("figure")].map(
      (figure) => ({ panel: figure.dataset.panel, canvas: Boolean(figure.querySelector("canvas")),
                     buttons: [...figure.querySelectorAll("button")].map((b) => b.textContent) })));
  check(JSON.stringify(panels.map((p) => p.panel)) === '["startup","cycles","spectrum"]' &&
        panels.every((p) => p.canvas && p.buttons.join() === "SVG,PNG"),
        `the panels of a settled run: ${JSON.stringify(panels)}`);
  const client = await page.createCDPSession();
  await client.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: work });
  await page.click('figure[data-panel="spectrum"] button:first-of-type');
  await page.click('figure[data-panel="spectrum"] button:last-of-type');
  const appeared = async (name) => {
    for (let i = 0; i < 50 && !fs.existsSync(path.join(work, name)); ++i) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return fs.existsSync(path.join(work, name));
  };
  if (await appeared("spectrum.svg")) {
    const svg = fs.readFileSync(path.join(work, "spectrum.svg"), "utf8");
    check(svg.startsWith("<svg") && svg.includes("<circle") && svg.includes("<path") &&
          svg.includes("Hz") && svg.includes("dB"),
          "the spectrum's SVG has its trace, its harmonics and its axes in units");
  } else {
    check(false, "the spectrum's SVG was downloaded");
  }
  if (await appeared("spectrum.png")) {
    const png = fs.readFileSync(path.join(work, "spectrum.png"));
    check(png.subarray(1, 4).toString() === "PNG" && png.length > 2000, "the spectrum's PNG");
  } else {
    check(false, "the spectrum's PNG was downloaded");
  }
  if (screenshots) fs.mkdirSync(screenshots, { recursive: true });
  if (lastNonOscillating) {
    await page.evaluate((d) => window.simulate(d), lastNonOscillating);
    const count = await page.evaluate(() => document.querySelectorAll("figure").length);
    check(count === 1, "a run that does not oscillate has the start-up panel alone");
  }

  // d) Cancel.
  const cancelled = await page.evaluate((d) => {
    const run = window.simulate(d);
    window.cancelNow();
    return run;
  }, plan(oneKilohertz));
  check(cancelled.failure === "the simulation was cancelled", `cancel: ${JSON.stringify(cancelled)}`);
  check((await page.$eval("#status", (e) => e.textContent)) === "the simulation was cancelled",
        "the page says the run was cancelled");
  // The first run of the fresh worker does not converge: its message, not
  // a run that never ends (the engine has no results of its own yet).
  const firstFails = await page.evaluate((d) => window.simulate(d), {
    netlist: "* does not converge\nV1 a 0 PULSE(0 1 0 1n 1n 1u 2u)\n" +
             "B1 vout 0 I = 1e6*V(a)*V(vout)*V(vout)*V(vout) - 1e-3*exp(100*V(vout))\n" +
             "R1 vout 0 1k\n.end\n",
    expectedFrequencyHz: 1e3, predictedPeakVolts: 1 });
  check(/converge/.test(firstFails.failure ?? "") && !firstFails.failure.includes("\n"),
        `a fresh worker's first run that does not converge: ${JSON.stringify(firstFails)}`);
  const afterCancel = await page.evaluate((d) => window.simulate(d), plan(oneKilohertz));
  check(!afterCancel.failure && afterCancel.figures.oscillates, "a run after a cancelled one");
  check(problems.length === 0, `no errors on the page: ${problems.join("; ")}`);

  // e) No engine to fetch: a fresh page, its message, and the page goes on.
  engineMissing = true;
  const bare = await browser.newPage();
  await bare.setCacheEnabled(false);
  await bare.goto(url, { waitUntil: "networkidle0" });
  const missing = await bare.evaluate((d) => window.simulate(d), plan(oneKilohertz));
  check(missing.failure === "the simulator (ngspice) cannot be fetched: HTTP 404",
        `a missing engine: ${JSON.stringify(missing)}`);
  check((await bare.$eval("#status", (e) => e.textContent)) === missing.failure,
        "the page shows the message");
  const framesBefore = await bare.evaluate(() => window.frames);
  await new Promise((resolve) => setTimeout(resolve, 300));
  check((await bare.evaluate(() => window.frames)) > framesBefore, "the page goes on");
  engineMissing = false;

  // f) The designer page: nothing of the simulation with the page; its
  // Simulate button gives the core's Simulation section and the
  // "simulation" object in the JSON download; then, with the server gone,
  // the page and a simulation work from what the service worker kept.
  // Caches an older site and an older engine left behind, which the
  // designer page's service worker drops when it takes over.
  const staleCaches = ["korvanis-site-1", "korvanis-engine-eecircuit-engine-1.7.0.mjs"];
  await page.evaluate((names) => Promise.all(names.map((name) => caches.open(name)
    .then((cache) => cache.put("/stale.txt", new Response("stale"))))), staleCaches);
  const designer = await browser.newPage();
  await designer.setViewport({ width: 1280, height: 900 });
  const designerProblems = [];
  designer.on("pageerror", (error) => designerProblems.push(error.message));
  requested.length = 0;
  const designerUrl = `http://127.0.0.1:${server.address().port}/index.html?frequency=1k&supply=15&tolerance=5`;
  await designer.goto(designerUrl);
  await designer.waitForFunction(() => window.korvanisDesigner && window.korvanisDesigner.ready,
                                 { timeout: 20000 });
  await designer.evaluate(() => navigator.serviceWorker.ready);
  await designer.reload();
  await designer.waitForFunction(() => window.korvanisDesigner && window.korvanisDesigner.ready &&
                                 navigator.serviceWorker.controller, { timeout: 20000 });
  const simulationFiles = [engine, "/simulation_panel.mjs", "/simulation.js",
                           "/simulation.wasm", "/uPlot.esm.js", "/simulation_worker.js"];
  check(!requested.some((name) => simulationFiles.includes(name)),
        "the designer page loads nothing of the simulation");
  const cachesNow = () => designer.evaluate(() => caches.keys());
  const afterActivation = await cachesNow();
  check(!afterActivation.some((name) => staleCaches.includes(name)),
        `the older site's and engine's caches are dropped: ${afterActivation.join(", ")}`);
  const pressSimulate = async (target, title = "As calculated") => {
    const runs = await target.evaluate(() => window.korvanisDesigner.simulation.runs);
    await target.evaluate((title) => {
      const section = document.querySelector(`section.column[aria-label="${title}"]`);
      [...section.querySelectorAll("button")].find((b) => b.textContent === "Simulate").click();
    }, title);
    await target.waitForFunction((before) => window.korvanisDesigner.simulation.runs > before,
                                 { timeout: 60000 }, runs);
    return target.evaluate(() => {
      const section = document.querySelector('section.column[aria-label="As calculated"]');
      const histogram = section.querySelector('figure[data-panel="histogram"]');
      return { status: window.korvanisDesigner.simulation.status,
               report: section.querySelector(".simulation-report").textContent,
               panels: [...section.querySelectorAll("figure")].map((figure) => figure.dataset.panel),
               json: window.korvanisDesigner.simulation.json[0],
               core: window.korvanisDesigner.columns[0].histogram,
               histogram: histogram && { data: histogram.uplot.data,
                 title: histogram.querySelector(".u-title").textContent,
                 note: histogram.querySelector("figcaption").textContent } };
    });
  };
  const pressed = await pressSimulate(designer);
  const desktopText = execFileSync(program, ["design", "--frequency", "1k", "--supply", "15",
                                             "--tolerance", "5", "--simulate"], { encoding: "utf8" });
  const desktopSection = desktopText.slice(desktopText.indexOf("Simulation (ngspice)"));
  const firstLine = (text) => text.split("\n").slice(0, 2).join("\n");
  check(pressed.status === "Simulated." &&
        pressed.panels.join() === "startup,cycles,spectrum,histogram" &&
        firstLine(pressed.report) === firstLine(desktopSection),
        `Simulate on the designer page: ${pressed.status} ${pressed.panels}\n${pressed.report}`);
  // The histogram draws the core's bins, and says what the desktop's
  // figure says of the same Monte Carlo run (the page's 1000 builds, seed 1).
  const histogram = pressed.histogram;
  check(histogram && JSON.stringify(histogram.data[0]) === JSON.stringify(pressed.core.centresHz) &&
        JSON.stringify(histogram.data[1]) === JSON.stringify(pressed.core.counts),
        "the histogram's bars are the core's bins");
  const desktopPlot = path.join(work, "plot.svg");
  execFileSync(program, ["design", "--frequency", "1k", "--supply", "15", "--tolerance", "5",
                         "--monte-carlo", "1000", "--seed", "1", "--plot", desktopPlot]);
  const desktopFigure = fs.readFileSync(desktopPlot, "utf8");
  const yieldLine = histogram ? histogram.note.split("\n")[0].replace(/\.$/, "") : "";
  const nominal = histogram ? (/the nominal ([^;]+);/.exec(histogram.note) || [])[1] : undefined;
  check(histogram && histogram.title === "Frequency of 1000 random builds" &&
        desktopFigure.includes(histogram.title) && yieldLine.endsWith("can be trimmed to oscillate") &&
        desktopFigure.includes(yieldLine) && nominal && desktopFigure.includes(`nominal ${nominal}`),
        `the histogram's title, yield and nominal frequency are the desktop figure's: ` +
        `${histogram && histogram.title}; ${yieldLine}; ${nominal}`);
  await designer.click('section.column[aria-label="As calculated"] figure[data-panel="histogram"] button:first-of-type');
  if (await appeared("histogram.svg")) {
    const svg = fs.readFileSync(path.join(work, "histogram.svg"), "utf8");
    const bars = (svg.match(/<rect [^>]*fill="rgba/g) || []).length;
    const nonEmpty = pressed.core.counts.filter((count) => count > 0).length;
    check(bars === nonEmpty && svg.includes('stroke="#c0392b" stroke-width="2"/>') &&
          (svg.match(/stroke="#27ae60" stroke-width="2" stroke-dasharray/g) || []).length === 2 &&
          svg.includes("Hz") && svg.includes("can be trimmed"),
          `the histogram's SVG: ${bars} bars of ${nonEmpty}, the nominal and the band marked`);
  } else {
    check(false, "the histogram's SVG was downloaded");
  }
  const engineCache = (await cachesNow()).find((name) => name.startsWith("korvanis-engine-"));
  check(engineCache === `korvanis-engine-${engine.slice(1)}`,
        `the engine is kept in a cache of its version: ${engineCache}`);
  // A later visit: the engine comes from what the service worker kept,
  // without a request to the server.
  requested.length = 0;
  const later = await browser.newPage();
  await later.goto(designerUrl);
  await later.waitForFunction(() => window.korvanisDesigner && window.korvanisDesigner.ready,
                              { timeout: 20000 });
  const laterRun = await pressSimulate(later);
  check(laterRun.status === "Simulated." && requested.includes("/simulation_worker.js") &&
        !requested.includes(engine),
        `a later visit simulates with the kept engine, not asking the server: ${laterRun.status}`);
  await later.close();
  if (screenshots) {
    const section = await designer.$('section.column[aria-label="As calculated"] .simulation-plots');
    await section.screenshot({ path: path.join(screenshots, "simulation-desktop.png") });
    await designer.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
    await pressSimulate(designer);
    const narrow = await designer.$('section.column[aria-label="As calculated"] .simulation-plots');
    await narrow.screenshot({ path: path.join(screenshots, "simulation-phone.png") });
    await designer.setViewport({ width: 1280, height: 900 });
  }
  // Each column's JSON download after its run: the command line's bytes
  // with --simulate, the "simulation" object aside, whose figures are the
  // browser's engine's (ngspice built to WebAssembly, whose runs come out
  // within the agreement of the desktop's library, not to its last digit).
  const diodeWords = ["--frequency", "1k", "--supply", "15", "--tolerance", "5", "--opamp", "NE531",
                      "--monte-carlo", "1000", "--seed", "1"];
  for (const [title, index, extra] of [["As calculated", 0, []], ["For the bench", 1, ["--improve"]]]) {
    if (index === 1) await pressSimulate(designer, title);
    const download = await columnJsonReport(designer, title);
    const words = [...diodeWords, ...extra];
    const desktop = execFileSync(program, ["design", ...words, "--simulate", "--format", "json"],
                                 { encoding: "utf8" });
    const shown = withoutSimulation(download);
    const command = withoutSimulation(desktop);
    noteFirstDifference(title, shown.rest, command.rest);
    const placed = (json) => json.slice(0, json.indexOf('"simulation"')).split("\n").slice(-2)[0];
    check(shown.simulation && command.simulation && shown.rest === command.rest &&
          placed(download) === placed(desktop) &&
          disagreements(shown.simulation, command.simulation).length === 0 &&
          shown.simulation.remark === command.simulation.remark &&
          Object.keys(shown.simulation).join() === Object.keys(command.simulation).join(),
          `${title}: the JSON report is the command line's, its "simulation" where it puts it ` +
          `and within the agreement: ${JSON.stringify(shown.simulation)} ${JSON.stringify(command.simulation)}`);
  }
  // g) The JFET circuit: both columns' Simulate against the desktop's.
  // The page's words: the address's, and the Monte Carlo run's fields as they begin.
  const jfetWords = ["--frequency", "10k", "--supply", "15", "--tolerance", "1", "--opamp", "NE531",
                     "--limiter", "jfet", "--monte-carlo", "1000", "--seed", "1"];
  const jfetUrl = `http://127.0.0.1:${server.address().port}/index.html?frequency=10k&supply=15` +
                  "&tolerance=1&opamp=NE531&limiter=jfet";
  const simulateJfet = async (target, column) => {
    // The page's frames while it runs (printed, not judged).
    await target.evaluate(() => {
      window.jfetFrames = 0;
      (function count() { window.jfetFrames += 1; requestAnimationFrame(count); })();
    });
    const runs = await target.evaluate(() => window.korvanisDesigner.simulation.runs);
    await target.evaluate((title) => {
      const section = document.querySelector(`section.column[aria-label="${title}"]`);
      [...section.querySelectorAll("button")].find((b) => b.textContent === "Simulate").click();
    }, column);
    // The progress against the planned run, as the stretches end.
    await target.waitForFunction(() => /^Simulated .* of [0-9.]+ [mµ]?s$/.test(
      window.korvanisDesigner.simulation.status), { timeout: 60000, polling: 20 });
    const progress = await target.evaluate(() => window.korvanisDesigner.simulation.status);
    await target.waitForFunction((before) => window.korvanisDesigner.simulation.runs > before,
                                 { timeout: 120000 }, runs);
    const json = await columnJsonReport(target, column);
    return target.evaluate((title, index, progress, json) => {
      const section = document.querySelector(`section.column[aria-label="${title}"]`);
      const startup = section.querySelector('figure[data-panel="startup"]');
      return {
        progress,
        ms: window.korvanisDesigner.simulation.lastMs,
        frames: window.jfetFrames,
        status: window.korvanisDesigner.simulation.status,
        report: section.querySelector(".simulation-report").textContent,
        panels: [...section.querySelectorAll("figure")].map((figure) => figure.dataset.panel),
        note: startup && startup.querySelector("figcaption")?.textContent,
        plan: window.korvanisDesigner.columns[index].simulationPlan,
        json,
        width: document.documentElement.clientWidth,
        scrollWidth: document.documentElement.scrollWidth,
        widest: Math.max(...[...section.querySelectorAll("figure")].map(
            (figure) => figure.getBoundingClientRect().right)),
        // What reaches past the page's width.
        past: [...document.querySelectorAll("body *")].filter(
          (e) => e.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5)
          .slice(0, 5).map((e) => `${e.tagName}.${e.className}`),
      };
    }, column, column === "As calculated" ? 0 : 1, progress, json);
  };
  const compareJfet = (shown, words, what) => {
    const desktop = desktopJfetRun(program, words);
    const page = withoutSimulation(shown.json);
    const command = withoutSimulation(desktop.json);
    const differences = page.simulation ? jfetDisagreements(page.simulation, command.simulation) : ["all"];
    const lines = sectionDisagreements(shown.report, desktop.section);
    console.log(`note: ${what}: the run took ${(shown.ms / 1000).toFixed(2)} s, ` +
                `${(1000 * shown.frames / shown.ms).toFixed(0)} frames/s while it ran; its section:\n` +
                shown.report);
    check(shown.status === "Simulated." && shown.panels.join() === "startup,cycles,spectrum",
          `${what}: Simulate gives the JFET run's panels: ${shown.status} ${shown.panels}`);
    // "Simulated 4.25 ms of 68.1 ms": the stretch's end of the whole run.
    const told = /^Simulated ([0-9.]+) ([mµ]?)s of ([0-9.]+) ([mµ]?)s$/.exec(shown.progress);
    const scale = { "": 1, m: 1e-3, "µ": 1e-6 };
    check(told && Math.abs(Number(told[3]) * scale[told[4]] / shown.plan.stopSeconds - 1) < 0.005 &&
          Number(told[1]) * scale[told[2]] < shown.plan.stopSeconds,
          `${what}: the progress against the planned run: ${shown.progress}`);
    noteFirstDifference(what, page.rest, command.rest);
    check(differences.length === 0 && page.rest === command.rest &&
          Object.keys(page.simulation).join() === Object.keys(command.simulation).join(),
          `${what}: the JSON report is the command line's, its "simulation" within the agreement` +
          (differences.length ? `: ${differences.join(", ")} differ\n` +
           `${JSON.stringify(page.simulation)}\n${JSON.stringify(command.simulation)}` : ""));
    check(lines.length === 0 && shown.report.startsWith("Simulation (ngspice, typical pinch-off)\n"),
          `${what}: the section is the command line's: ${lines.join("; ")}`);
    // The start-up panel's note, as the desktop's --plot writes it.
    const plotFile = path.join(work, "jfet-plot.svg");
    execFileSync(program, ["design", ...words, "--plot", plotFile]);
    const figure = fs.readFileSync(plotFile, "utf8");
    const noteLines = (shown.note || "").split("\n");
    check(noteLines.length === 2 && noteLines[0].startsWith("red: the highest peak ") &&
          noteLines.every((line) => figure.includes(line)),
          `${what}: the start-up's marks are those of --plot: ${shown.note}`);
  };
  await designer.goto(jfetUrl);
  await designer.waitForFunction(() => window.korvanisDesigner && window.korvanisDesigner.ready,
                                 { timeout: 20000 });
  const calculatedJfet = await simulateJfet(designer, "As calculated");
  check(calculatedJfet.plan.kind === "jfet" && calculatedJfet.plan.pinchOff === "typical",
        `the JFET column's plan: ${JSON.stringify(calculatedJfet.plan)}`);
  compareJfet(calculatedJfet, jfetWords, "the calculated JFET design");
  await designer.addScriptTag({
    content: fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8") });
  const violations = await designer.evaluate(async () => (await window.axe.run(document)).violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(", ")}`));
  check(violations.length === 0,
        `axe-core on the JFET design's simulation: ${violations.join("; ") || "no serious or critical violation"}`);
  if (screenshots) {
    const plots = await designer.$('section.column[aria-label="As calculated"] .simulation-plots');
    await plots.screenshot({ path: path.join(screenshots, "simulation-jfet-desktop.png") });
  }
  // Cancel, and a new entry, end a run.
  const stopped = async (act) => {
    const runs = await designer.evaluate(() => window.korvanisDesigner.simulation.runs);
    await designer.evaluate(() => {
      const section = document.querySelector('section.column[aria-label="As calculated"]');
      [...section.querySelectorAll("button")].find((b) => b.textContent === "Simulate").click();
    });
    await designer.waitForFunction(() => window.korvanisDesigner.simulation.running === 0);
    await act();
    await designer.waitForFunction((before) => window.korvanisDesigner.simulation.runs > before,
                                   { timeout: 5000 }, runs);
    return designer.evaluate(() => ({ status: window.korvanisDesigner.simulation.status,
                                      results: window.korvanisDesigner.simulation.results }));
  };
  const cancelledJfet = await stopped(() => designer.evaluate(() => {
    const section = document.querySelector('section.column[aria-label="As calculated"]');
    [...section.querySelectorAll("button")].find((b) => b.textContent === "Cancel").click();
  }));
  check(cancelledJfet.status === "The simulation was cancelled.",
        `Cancel ends the JFET run: ${cancelledJfet.status}`);
  const replaced = await stopped(async () => {
    await designer.click("#frequency", { clickCount: 3 });
    await designer.type("#frequency", "12k");
  });
  await new Promise((resolve) => setTimeout(resolve, 500));
  const afterEntry = await designer.evaluate(() => ({
    results: window.korvanisDesigner.simulation.results, running: window.korvanisDesigner.simulation.running,
    frequency: new URL(location.href).searchParams.get("frequency"),
    report: document.querySelector('section.column[aria-label="As calculated"] .simulation-report').textContent }));
  check(replaced.status === "The simulation was cancelled." && afterEntry.running === null &&
        afterEntry.results[0] === null && afterEntry.report === "" && afterEntry.frequency === "12k",
        `a new entry ends the run of the design it replaces: ${replaced.status} ${JSON.stringify(afterEntry)}`);
  // The bench's column on a phone's page.
  await designer.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
  await designer.goto(jfetUrl);
  await designer.waitForFunction(() => window.korvanisDesigner && window.korvanisDesigner.ready,
                                 { timeout: 20000 });
  const benchJfet = await simulateJfet(designer, "For the bench");
  compareJfet(benchJfet, [...jfetWords, "--improve"], "the bench's JFET design on a phone");
  check(benchJfet.scrollWidth <= benchJfet.width && benchJfet.widest <= benchJfet.width,
        `the JFET run's plots fit a phone's page: ${benchJfet.widest} of ${benchJfet.width} px, ` +
        `the page ${benchJfet.scrollWidth} px` +
        `${benchJfet.past.length ? ", past it: " + benchJfet.past.join(", ") : ""}`);
  if (screenshots) {
    const plots = await designer.$('section.column[aria-label="For the bench"] .simulation-plots');
    await plots.screenshot({ path: path.join(screenshots, "simulation-jfet-phone.png") });
  }
  await designer.setViewport({ width: 1280, height: 900 });

  // What the service worker keeps is put there as the answers come.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  const offline = await browser.newPage();
  await offline.goto(designerUrl);
  await offline.waitForFunction(() => window.korvanisDesigner && window.korvanisDesigner.ready,
                                { timeout: 20000 });
  const again = await pressSimulate(offline);
  check(again.status === "Simulated." && firstLine(again.report) === firstLine(desktopSection),
        `offline, the kept engine simulates: ${again.status}`);
  check(designerProblems.length === 0, `no errors on the designer page: ${designerProblems.join("; ")}`);
} finally {
  await browser.close();
  if (server.listening) server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
