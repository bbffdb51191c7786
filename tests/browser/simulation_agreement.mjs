// The simulation of the web page against `korvanis design --simulate`: ten
// designs picked with a fixed seed across the frequencies, the supplies and
// the series, each run by the core's run plan and measures compiled to
// WebAssembly (simulation.js) over ngspice compiled to WebAssembly
// (eecircuit-engine), under node, and by the desktop program over ngspice's
// shared library, from the same netlist; the figures agree (see
// simulation_designs.mjs), and the plots' points come with them.
//   node simulation_agreement.mjs SITE_DIR KORVANIS
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

import { designName, desktopRun, disagreements, engineFileOf, pickedDesigns } from "./simulation_designs.mjs";

const [siteArgument, program] = process.argv.slice(2);
const siteDir = siteArgument && resolve(siteArgument);
if (!siteArgument || !program) {
  console.error("usage: node simulation_agreement.mjs SITE_DIR KORVANIS");
  process.exit(2);
}
const require = createRequire(import.meta.url);
const createSimulation = require(join(siteDir, "simulation.js"));
const { simulate } = await import(pathToFileURL(join(siteDir, "simulation_driver.mjs")));
const { Simulation } = await import(pathToFileURL(join(siteDir, engineFileOf(siteDir))));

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

for (const design of pickedDesigns()) {
  const name = designName(design);
  const desktop = desktopRun(program, design);
  const { figures, plot } = await simulate(core, engine, desktop.netlist,
                                           desktop.expectedFrequencyHz, desktop.predictedPeakVolts);
  console.log(`${name}: desktop ${JSON.stringify(desktop.simulation)}`);
  console.log(`${name}: browser ${JSON.stringify(figures)}`);
  const differences = disagreements(figures, desktop.simulation);
  check(differences.length === 0, `${name}: ${differences.join(", ")} differ`);
  check(plot.waveform.x.length > 0 && plot.envelope.x.length === plot.envelope.y.length,
        `${name}: the start-up's points`);
  if (figures.oscillates) {
    // The last cycles from 0; the spectrum's 20 harmonics, the fundamental
    // at 0 dB.
    check(plot.settled.x.length > 0 && plot.settled.x[0] === 0, `${name}: the last cycles`);
    check(plot.harmonics.x.length === 20 && Math.abs(plot.harmonics.y[0]) < 1e-9,
          `${name}: the harmonics`);
  }
}

// A plan without a frequency is refused with the core's message.
try {
  await simulate(core, engine, "* nothing\n.end\n", 0, 1);
  check(false, "a plan without a frequency was run");
} catch (error) {
  check(error.message === "no frequency or peak to simulate for", `the refusal: ${error.message}`);
}
// A run that does not converge fails with a message of one line, and the
// engine runs the next design.
try {
  await simulate(core, engine, "* does not converge\nV1 a 0 PULSE(0 1 0 1n 1n 1u 2u)\n" +
                 "B1 vout 0 I = 1e6*V(a)*V(vout)*V(vout)*V(vout) - 1e-3*exp(100*V(vout))\n" +
                 "R1 vout 0 1k\n.end\n", 1e3, 1);
  check(false, "a run that does not converge gave figures");
} catch (error) {
  check(/converge/.test(error.message) && !error.message.includes("\n"),
        `the message of a run that does not converge: ${error.message}`);
}
const again = desktopRun(program, { frequency: "1k", supply: "15", tolerance: 5 });
const { figures: after } = await simulate(core, engine, again.netlist, again.expectedFrequencyHz,
                                          again.predictedPeakVolts);
check(disagreements(after, again.simulation).length === 0, "the run after a failure");
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
