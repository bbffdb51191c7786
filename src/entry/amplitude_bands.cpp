#include "entry/amplitude_bands.h"

namespace korvanis {

// Bands 1 to 7 step by 62,500 Hz, band 8 runs on to 1 MHz, and the rest step
// by 1 MHz up to the end of the design range.
const std::array<AmplitudeBand, 38> amplitudeBands{{
    {500'000.0F, 42.0F},     {562'500.0F, 41.0F},     {625'000.0F, 40.0F},
    {687'500.0F, 39.0F},     {750'000.0F, 38.5F},     {812'500.0F, 37.6F},
    {875'000.0F, 36.7F},     {1'000'000.0F, 35.0F},   {2'000'000.0F, 17.5F},
    {3'000'000.0F, 13.125F}, {4'000'000.0F, 8.75F},   {5'000'000.0F, 7.656F},
    {6'000'000.0F, 6.562F},  {7'000'000.0F, 5.468F},  {8'000'000.0F, 4.375F},
    {9'000'000.0F, 4.101F},  {10'000'000.0F, 3.828F}, {11'000'000.0F, 3.554F},
    {12'000'000.0F, 3.281F}, {13'000'000.0F, 3.007F}, {14'000'000.0F, 2.734F},
    {15'000'000.0F, 2.46F},  {16'000'000.0F, 2.187F}, {17'000'000.0F, 2.119F},
    {18'000'000.0F, 2.05F},  {19'000'000.0F, 1.982F}, {20'000'000.0F, 1.914F},
    {21'000'000.0F, 1.854F}, {22'000'000.0F, 1.777F}, {23'000'000.0F, 1.691F},
    {24'000'000.0F, 1.64F},  {25'000'000.0F, 1.572F}, {26'000'000.0F, 1.503F},
    {27'000'000.0F, 1.435F}, {28'000'000.0F, 1.367F}, {29'000'000.0F, 1.298F},
    {30'000'000.0F, 1.23F},  {31'000'000.0F, 1.162F},
}};

void lookUpAmplitudeLimit(DesignState& state) {
  const float frequency = state.frequencyHz;
  for (const AmplitudeBand& band : amplitudeBands) {
    if (frequency <= band.upperEdgeHz) {
      state.amplitudeLimit = band.amplitudeVolts;
      return;
    }
  }
  // Above the last edge: no band, and the limit stays as it was.
}

}  // namespace korvanis
