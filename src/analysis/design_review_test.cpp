#include "analysis/design_review.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/spice/netlist.h"
#include "support/example_design.h"
#include "support/test_support.h"

namespace korvanis {
namespace {

const OpAmpTable& shippedOpAmps() {
  static const OpAmpTable table = OpAmpTable::load(testing::shippedTables() / opAmpTableFile);
  return table;
}

const OpAmp& opAmpNamed(const std::string& name) {
  const OpAmp* found = shippedOpAmps().find(name);
  EXPECT_NE(found, nullptr) << name;
  return *found;
}

ReviewSources shippedSources() {
  return {&shippedOpAmps().entries(), testing::shippedTables()};
}

// The review is its parts run on one circuit: the design check of the
// circuit as built, the trimmer set for the start-up gain before the
// tolerance analysis and the check run on it, and the netlist of that
// setting only when it is asked for.
TEST(DesignReview, ReviewsTheCircuitWithItsTrimmerSetForStartUp) {
  const Circuit circuit = exampleCircuit();
  const OpAmp& opAmp = opAmpNamed("NE5534");
  ReviewOptions options;
  const DesignReview plain = reviewDesign(circuit, opAmp, options, shippedSources());
  EXPECT_EQ(plain.check.actualFrequencyHz, checkDesign(circuit).actualFrequencyHz);
  EXPECT_EQ(plain.tolerance.trimGain, startUpGain);
  EXPECT_NEAR(plain.circuit.trimmerSetting, 0.835, 1e-9);
  EXPECT_EQ(plain.engineering.opAmp.name, opAmp.name);
  ASSERT_TRUE(plain.tolerance.predictedPeakVolts);
  EXPECT_GT(*plain.tolerance.predictedPeakVolts, 1.0);
  EXPECT_LT(*plain.tolerance.predictedPeakVolts, 1.414);
  EXPECT_FALSE(plain.netlist);
  EXPECT_FALSE(plain.improved);

  options.netlist = true;
  options.analysis.trimGain = 3.02;
  const DesignReview trimmed = reviewDesign(circuit, opAmp, options, shippedSources());
  EXPECT_NEAR(trimmed.circuit.trimmerSetting, trimmerSettingForGain(circuit, 3.02), 1e-12);
  ASSERT_TRUE(trimmed.netlist);
  EXPECT_EQ(*trimmed.netlist,
            spiceNetlist(trimmed.circuit, {&opAmp, {}, trimmed.tolerance.runSeconds}));
  EXPECT_NE(trimmed.netlist->find("for a start-up gain of 3.02;"), std::string::npos);

  options.idealOpAmp = true;
  const DesignReview ideal = reviewDesign(circuit, opAmp, options, shippedSources());
  EXPECT_EQ(ideal.engineering.opAmp.name, idealOpAmp().name);
  EXPECT_NE(ideal.netlist->find("An idealised amplifier"), std::string::npos);
}

// A start-up gain the trimmer cannot reach is refused with the range it
// can; without one asked for, the start-up gain is 3.05 as far as the
// trimmer reaches.
TEST(DesignReview, StartUpGainWithinTheTrimmersReach) {
  const OpAmp& opAmp = opAmpNamed("NE5534");
  ReviewOptions options;
  options.analysis.trimGain = 3.2;
  try {
    reviewDesign(exampleCircuit(), opAmp, options, shippedSources());
    ADD_FAILURE() << "3.2 is beyond the example's 3.0851";
  } catch (const ReviewOptionError& error) {
    EXPECT_EQ(error.message, "--trim-gain 3.2 is out of reach; the trimmer sets 2.8723 to 3.0851");
  }

  Circuit short_ = exampleCircuit();
  short_.r5 = 2;  // at most 1 + 90/47 = 2.9149
  const DesignReview review = reviewDesign(short_, opAmp, {}, shippedSources());
  EXPECT_DOUBLE_EQ(review.tolerance.trimGain, 1 + 90.0 / 47);
  EXPECT_EQ(review.circuit.trimmerSetting, 1.0);
}

// With --improve the review holds the improved design's own review: its
// circuit has the calculated one's diodes, op-amp and load, its trimmer at
// its start-up gain, and the netlist is the improved circuit's.
TEST(DesignReview, ImprovedDesignHasItsOwnReview) {
  Circuit circuit = exampleCircuit();
  circuit.opAmpPart = "TL071";
  circuit.loadOhms = 10e3;
  const OpAmp& opAmp = opAmpNamed("TL071");
  ReviewOptions options;
  options.improvement.improve = true;
  options.netlist = true;
  const DesignReview review = reviewDesign(circuit, opAmp, options, shippedSources());
  ASSERT_TRUE(review.improvedFound()) << review.improved->reason();
  const ImprovedReview& improved = *review.improved;
  EXPECT_EQ(improved.circuit.opAmpPart, "TL071");
  EXPECT_EQ(improved.circuit.diodePart, circuit.diodePart);
  EXPECT_EQ(improved.circuit.loadOhms, circuit.loadOhms);
  EXPECT_EQ(improved.circuit.frequencyHz, circuit.frequencyHz);
  EXPECT_NEAR(amplifierGain(improved.circuit, improved.circuit.trimmerSetting),
              improved.design.startUpGain, 1e-9);
  EXPECT_EQ(improved.check.actualFrequencyHz, checkDesign(improved.circuit).actualFrequencyHz);
  ASSERT_TRUE(improved.tolerance && improved.engineering);
  EXPECT_EQ(improved.tolerance->trimGain, improved.design.startUpGain);
  // The parts list's peak is the predicted one to the millivolt.
  const double millivolts = improved.circuit.outputPeakVolts * 1000;
  EXPECT_NEAR(millivolts, std::round(millivolts), 1e-3);
  EXPECT_EQ(*review.netlist, spiceNetlist(improved.circuit, {&opAmp, improved.netlistPeakVolts,
                                                             improved.tolerance->runSeconds}));
}

}  // namespace
}  // namespace korvanis
