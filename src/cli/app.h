// The command line: options, the choice of presenter, and the run.
#pragma once

namespace korvanis {

int runApp(int argc, char** argv);

}  // namespace korvanis
