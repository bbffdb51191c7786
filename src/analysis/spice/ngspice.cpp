#include "analysis/spice/ngspice.h"

// Only the types and the function signatures: the library itself is
// opened with dlopen.
#include <dlfcn.h>
#include <ngspice/sharedspice.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace korvanis {

namespace {

constexpr const char* defaultLibrary = "libngspice.so.0";
constexpr const char* libraryPackage = "libngspice0";

// What the library's callbacks report, for one load of it.
struct CallbackState {
  std::deque<std::string> errors;  // its last lines on stderr
  bool exited = false;
  int exitStatus = 0;
};

int receiveText(char* text, int, void* user) {
  auto* state = static_cast<CallbackState*>(user);
  const std::string_view line(text);
  constexpr std::string_view stderrPrefix = "stderr ";
  if (line.starts_with(stderrPrefix)) {
    state->errors.emplace_back(line.substr(stderrPrefix.size()));
    if (state->errors.size() > 40) state->errors.pop_front();
  }
  return 0;
}

int receiveStatus(char*, int, void*) {
  return 0;
}

// ngspice calls this on 'quit' and when it gives up after an error; the
// library must not be used again until it is loaded afresh.
int receiveExit(int status, NG_BOOL, NG_BOOL, int, void* user) {
  auto* state = static_cast<CallbackState*>(user);
  state->exited = true;
  state->exitStatus = status;
  return 0;
}

int receiveThreadState(NG_BOOL, int, void*) {
  return 0;
}

class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() = default;  // left loaded until the process ends, as ngspice expects

  // Loads the library named now, unless it is the one loaded.
  void load() {
    const std::string name = ngspiceLibraryName();
    if (handle_ && name == name_) return;
    // A path is a shared object only as a regular file: dlopen would wait
    // on a FIFO for ever, or read a device.
    struct stat info {};
    if (name.find('/') != std::string::npos && ::stat(name.c_str(), &info) == 0 &&
        !S_ISREG(info.st_mode)) {
      throw SimulationError{"cannot load ngspice's shared library: " + name +
                            " is not a regular file (Debian package " + libraryPackage + ")"};
    }
    dlerror();
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = dlerror();
      throw SimulationError{
          "cannot load ngspice's shared library: " + std::string(reason ? reason : name) +
          " (Debian package " + libraryPackage + ")"};
    }
    unload();
    handle_ = handle;
    name_ = name;
    try {
      init_ = symbol<decltype(&ngSpice_Init)>("ngSpice_Init");
      circuit_ = symbol<decltype(&ngSpice_Circ)>("ngSpice_Circ");
      command_ = symbol<decltype(&ngSpice_Command)>("ngSpice_Command");
      vector_ = symbol<decltype(&ngGet_Vec_Info)>("ngGet_Vec_Info");
    } catch (const SimulationError&) {
      unload();
      throw;
    }
    state_ = CallbackState{};
    if (init_(receiveText, receiveStatus, receiveExit, nullptr, nullptr, receiveThreadState,
              &state_) != 0 ||
        state_.exited) {
      unload();
      throw SimulationError{"ngspice's shared library " + name + " failed to start"};
    }
  }

  // After ngspice has exited it is loaded again for the next run.
  void unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }

  // A command; false when ngspice reports it failed.
  bool command(const std::string& text) {
    std::string mutableText = text;
    return command_(mutableText.data()) == 0;
  }

  bool loadCircuit(std::string_view netlist) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from <= netlist.size()) {
      std::size_t end = netlist.find('\n', from);
      if (end == std::string_view::npos) end = netlist.size();
      std::string line(netlist.substr(from, end - from));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      from = end + 1;
    }
    std::vector<char*> pointers;
    pointers.reserve(lines.size() + 1);
    for (std::string& line : lines) pointers.push_back(line.data());
    pointers.push_back(nullptr);
    return circuit_(pointers.data()) == 0;
  }

  // Appends the values of a vector past `have` to `into`; false when the
  // current plot has no such vector. The library overwrites what
  // ngGet_Vec_Info returns on the next call, so it is copied at once.
  bool copyVector(std::string_view name, std::vector<double>& into) {
    std::string mutableName(name);
    const vector_info* const info = vector_(mutableName.data());
    if (!info || !info->v_realdata || info->v_length < 0) return false;
    const auto length = static_cast<std::size_t>(info->v_length);
    for (std::size_t i = into.size(); i < length; ++i) into.push_back(info->v_realdata[i]);
    return true;
  }

  CallbackState& state() { return state_; }

 private:
  template <typename Function>
  Function symbol(const char* name) {
    void* address = dlsym(handle_, name);
    if (!address) {
      throw SimulationError{ngspiceLibraryName() + " is not ngspice's shared library (no " + name +
                            ")"};
    }
    return reinterpret_cast<Function>(address);
  }

  void* handle_ = nullptr;
  std::string name_;
  decltype(&ngSpice_Init) init_ = nullptr;
  decltype(&ngSpice_Circ) circuit_ = nullptr;
  decltype(&ngSpice_Command) command_ = nullptr;
  decltype(&ngGet_Vec_Info) vector_ = nullptr;
  CallbackState state_;
};

std::mutex libraryMutex;

Library& library() {
  static Library instance;
  return instance;
}

// The line of ngspice's messages that says what went wrong.
std::string reasonFrom(const CallbackState& state) {
  for (const std::string& line : state.errors) {
    if (line.find("rror") != std::string::npos || line.find("too small") != std::string::npos)
      return line;
  }
  return state.errors.empty() ? std::string("no message") : state.errors.back();
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g s", seconds);
  return text;
}

// Removes the circuit and its results when a run ends, however it ends.
class CircuitCleanup {
 public:
  explicit CircuitCleanup(Library& library) : library_(library) {}
  CircuitCleanup(const CircuitCleanup&) = delete;
  CircuitCleanup& operator=(const CircuitCleanup&) = delete;
  ~CircuitCleanup() {
    if (library_.state().exited) {
      library_.unload();
      return;
    }
    library_.command("delete all");
    library_.command("remcirc");
    library_.command("destroy all");
  }

 private:
  Library& library_;
};

}  // namespace

std::string ngspiceLibraryName() {
  const char* override = std::getenv("KORVANIS_NGSPICE_LIBRARY");
  return override && *override ? std::string(override) : std::string(defaultLibrary);
}

TransientSamples runTransient(std::string_view netlist, std::string_view vectorName,
                              double stretchSeconds, double stopSeconds,
                              const TransientProgress& progress) {
  const std::lock_guard lock(libraryMutex);
  Library& ngspice = library();
  ngspice.load();
  ngspice.state().errors.clear();
  const CircuitCleanup cleanup(ngspice);

  const auto stopped = [&](const std::string& what) {
    const CallbackState& state = ngspice.state();
    if (state.exited) {
      return SimulationError{"ngspice stopped with status " + std::to_string(state.exitStatus) +
                             " " + what + ": " + reasonFrom(state)};
    }
    return SimulationError{"ngspice failed " + what + ": " + reasonFrom(state)};
  };

  if (!ngspice.loadCircuit(netlist) || ngspice.state().exited) {
    throw stopped("on the netlist");
  }

  // Each stretch is a fresh run from time 0 to a stop that doubles each
  // time, never a paused run resumed: ngspice (39) resuming a transient
  // paused by `stop when` can fail within a step of the pause ("Timestep
  // too small") where the same circuit runs through in one go; the ngspice
  // program fails the same way given the same stop/resume commands. A
  // paused run is never continued, so each stretch is exactly the start of
  // one uninterrupted run.
  TransientSamples samples;
  double target = stretchSeconds;
  for (;;) {
    if (target < stopSeconds && !ngspice.command("stop when time > " + number(target)))
      throw stopped("to set a breakpoint");
    if (!ngspice.command("run") || ngspice.state().exited) throw stopped("in the transient run");
    samples.seconds.clear();
    samples.volts.clear();
    if (!ngspice.copyVector("time", samples.seconds)) {
      throw SimulationError{"the simulation did not converge to a first time point: " +
                            reasonFrom(ngspice.state())};
    }
    if (!ngspice.copyVector(vectorName, samples.volts)) {
      throw SimulationError{"the simulation has no vector " + std::string(vectorName)};
    }
    if (samples.seconds.size() != samples.volts.size() || samples.seconds.empty())
      throw SimulationError{"the simulation returned unequal vectors"};
    const double reached = samples.seconds.back();
    const double expected = std::min(target, stopSeconds);
    if (reached < expected * (1 - 1e-7)) {
      throw SimulationError{"the simulation did not converge at t = " + secondsText(reached) +
                            ": " + reasonFrom(ngspice.state())};
    }
    const std::optional<double> next = progress(samples);
    if (!next || reached >= stopSeconds * (1 - 1e-7)) break;
    if (!ngspice.command("delete all")) throw stopped("to clear a breakpoint");
    ngspice.command("destroy all");
    target = *next;
  }
  return samples;
}

}  // namespace korvanis
