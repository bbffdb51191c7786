// The simulation of the web page against `korvanis design --simulate`: ten
// designs picked with a fixed seed across the frequencies, the supplies and
// the series, each run by the core's run plan and measures compiled to
// WebAssembly (simulation.js) over ngspice compiled to WebAssembly
// (eecircuit-engine), under node, and by the desktop program over ngspice's
// shared library, from the same netlist. The verdicts agree, the frequency
// within 0.2 %, the peak within 1 %, the THD within 10 % of itself and the
// start-up time within 5 %.
//   node simulation_agreement.mjs SITE_DIR KORVANIS
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { createRequire } from "node:module";

const [siteDir, program] = process.argv.slice(2);
if (!siteDir || !program) {
  console.error("usage: node simulation_agreement.mjs SITE_DIR KORVANIS");
  process.exit(2);
}
const require = createRequire(import.meta.url);
const createSimulation = require(join(siteDir, "simulation.js"));
const { simulate } = await import(pathToFileURL(join(siteDir, "simulation_driver.mjs")));
const { Simulation } = await import(pathToFileURL(join(siteDir, "eecircuit-engine.mjs")));

// mulberry32: a small seeded generator, so that the designs are the same
// every run.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const random = generator(20261225);
const designs = [];
for (let i = 0; i < 10; ++i) {
  // Log-uniform from 10 Hz to 300 kHz, where the NE531's designs stop
  // oscillating; uniform supplies; the three series.
  const frequency = 10 * Math.pow(30000, random());
  const supply = 5 + 17 * random();
  const tolerance = [1, 5, 10][Math.floor(3 * random())];
  designs.push({ frequency: frequency.toPrecision(4), supply: supply.toFixed(1), tolerance });
}

const work = mkdtempSync(join(tmpdir(), "korvanis-agreement-"));
// Node has fetch, which emscripten's loader would use on a path: the
// WebAssembly is handed to it instead.
const core = await createSimulation({ wasmBinary: readFileSync(join(siteDir, "simulation.wasm")) });
const engine = new Simulation();
await engine.start();

let passed = 0;
let failed = 0;
const check = (ok, what) => {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    console.log("FAIL: " + what);
  }
};
const within = (browser, desktop, part) =>
  browser !== null && desktop !== null && Math.abs(browser - desktop) <= part * Math.abs(desktop);

try {
  for (const design of designs) {
    const name = `${design.frequency} Hz, ${design.supply} V, ${design.tolerance} %`;
    const netlistFile = join(work, "design.cir");
    const report = JSON.parse(execFileSync(program, [
      "design", "--frequency", design.frequency, "--supply", design.supply,
      "--tolerance", String(design.tolerance), "--netlist", netlistFile, "--simulate",
      "--format", "json"], { encoding: "utf8" }));
    const desktop = report.simulation;
    const netlist = readFileSync(netlistFile, "utf8");
    // The plan the desktop's run had: the chosen parts' frequency and the
    // predicted peak (the design's output peak where none is predicted).
    const expected = report.check.actualFrequencyHz;
    const peak = report.check.predictedPeakVolts ?? report.targets.outputPeakVolts;
    const started = process.hrtime.bigint();
    const browser = await simulate(core, engine, netlist, expected, peak);
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    console.log(`${name}: desktop ${JSON.stringify(desktop)}`);
    console.log(`${name}: browser ${JSON.stringify(browser)} (${seconds.toFixed(2)} s)`);
    check(browser.oscillates === desktop.oscillates, `${name}: oscillates`);
    check(browser.settled === desktop.settled, `${name}: settled`);
    if (desktop.oscillates && browser.oscillates) {
      check(within(browser.frequencyHz, desktop.frequencyHz, 0.002), `${name}: frequency`);
      check(within(browser.peakVolts, desktop.peakVolts, 0.01), `${name}: peak`);
      check(within(browser.thdPercent, desktop.thdPercent, 0.1), `${name}: THD`);
      if (desktop.startupSeconds !== null || browser.startupSeconds !== null)
        check(within(browser.startupSeconds, desktop.startupSeconds, 0.05), `${name}: start-up`);
    }
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
