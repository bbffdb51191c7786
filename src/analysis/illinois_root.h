#pragma once

#include <cmath>

namespace korvanis {

// When the Illinois search stops: after `maxSteps` steps, once the bracket
// is narrower than `bracketWidth`, or once a step lands where the function's
// magnitude is below `residual`.
struct IllinoisLimits {
  int maxSteps;
  double bracketWidth;
  double residual;
};

// Closes in on a root of `f` by regula falsi with the Illinois step: each
// step takes the secant through the bracket's ends, and when the same end
// is kept twice in a row its value is halved, so the search never stalls
// on one side. The caller brackets the root: f(a) = fa > 0 and
// f(b) = fb <= 0 with a < b. Returns the last secant point, or
// `withoutStep` when the limits allow no step at all. A template, so that
// `f` is called directly: the searches that use it call it a few dozen
// times for every design.
template <typename Function>
double illinoisRoot(Function&& f, double a, double fa, double b, double fb,
                    const IllinoisLimits& limits, double withoutStep) {
  // Which end the last step replaced: -1 the positive one, 1 the other.
  int side = 0;
  double c = withoutStep;
  for (int i = 0; i < limits.maxSteps && b - a > limits.bracketWidth; ++i) {
    c = (a * fb - b * fa) / (fb - fa);
    const double fc = f(c);
    if (fc > 0) {
      a = c;
      fa = fc;
      if (side == -1) fb /= 2;
      side = -1;
    } else {
      b = c;
      fb = fc;
      if (side == 1) fa /= 2;
      side = 1;
    }
    if (std::abs(fc) < limits.residual) break;
  }
  return c;
}

}  // namespace korvanis
