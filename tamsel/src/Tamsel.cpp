// Start-up and shut-down of the Tamsel library: the load and unload of the
// shared object.
#include "platform/Trace.h"
#include "tamsel/Tamsel.h"

namespace {

struct Module {
    Module() { TRACE0("TAMSEL.DLL Initializing!\n"); }
    ~Module() { TRACE0("TAMSEL.DLL Terminating!\n"); }
};

const Module g_module;

}  // namespace

const char* CTamsel::FileVersion() { return "1.0.0.1"; }

const char* CTamsel::ProductVersion() { return "1.0.0.1"; }

const char* CTamsel::Description() { return "Tamsel DLL"; }

const char* CTamsel::ProductName() { return "Tamsel Dynamic Link Library"; }
