/*
 * Finds, loads and keeps the network module for the rest of the run. NetworkModule makes one
 * attempt under the mutex in the shared TLoad state. A file set beforehand through
 * UseNetworkModuleFile wins; otherwise the first existing candidate, beside or above the
 * executable, is opened with dlopen and asked for its module through the entry symbol. The
 * outcome, a module or a reason, is kept, so later calls neither retry nor reload, and
 * LoadedNetworkModule only reads it. UseNetworkModuleFile matters only before the first
 * NetworkModule call.
 */
#include "NetworkModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifndef TANDEMIC_MODULE_FOLDER
#define TANDEMIC_MODULE_FOLDER "lib/tandemic"
#endif

namespace tandemic {

namespace {

// Shared load state. Tried is set before the attempt, so a failed load is never retried, and Why
// keeps its reason for every later caller.
struct TLoad {
    std::mutex Mutex;
    bool Tried = false;
    std::string File;  // chosen by a test; empty: the program's own
    const INetworkModule* Module = nullptr;
    std::string Why;
};

// A function-local static: the state is built on first use, whatever order other files' globals
// start in.
TLoad& Load() {
    static TLoad load;
    return load;
}

std::string ProgramFolder() {
    std::error_code error;
    // On failure this gives an empty folder, so both candidates become paths relative to the
    // current folder.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string() + "/";
}

// Loads file and asks it for the module; null with the reason in why.
const INetworkModule* Open(const std::string& file, std::string& why) {
    // Its symbols stay its own: nothing of it is meant for later libraries.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why = "Cannot load " + file + ": " + (error != nullptr ? error : "unknown error");
        return nullptr;
    }
    using TEntry = const INetworkModule* (*)();
    auto entry = reinterpret_cast<TEntry>(::dlsym(handle, kNetworkModuleEntry));
    const INetworkModule* module = entry != nullptr ? entry() : nullptr;
    // A library without the entry symbol, or whose entry returns null, is closed again and counts
    // as a failed load.
    if (module == nullptr) {
        why = "Cannot load " + file + ": it is not the program's network module";
        ::dlclose(handle);
        return nullptr;
    }
    // Loaded for the rest of the run: Qt keeps state of the libraries it brings.
    return module;
}

}  // namespace

// For programFolder "/opt/t/bin/" this gives /opt/t/bin/tandemic-network.so, then
// /opt/t/bin/../lib/tandemic/tandemic-network.so.
std::vector<std::string> NetworkModuleCandidates(const std::string& programFolder) {
    return {programFolder + kNetworkModuleFile,
            programFolder + "../" TANDEMIC_MODULE_FOLDER "/" + kNetworkModuleFile};
}

const INetworkModule* NetworkModule(std::string* why) {
    TLoad& load = Load();
    std::lock_guard lock(load.Mutex);
    if (!load.Tried) {
        load.Tried = true;
        if (!load.File.empty()) {
            load.Module = Open(load.File, load.Why);
        } else {
            const std::vector<std::string> candidates = NetworkModuleCandidates(ProgramFolder());
            std::string file;
            std::error_code error;
            for (const std::string& candidate : candidates) {
                // The first existing candidate wins. An error from exists counts as absent, and
                // the loop moves on.
                if (std::filesystem::exists(candidate, error)) {
                    file = candidate;
                    break;
                }
            }
            if (file.empty()) {
                load.Why = std::string("The network module ") + kNetworkModuleFile +
                           " is missing: it was looked for as";
                for (const std::string& candidate : candidates) load.Why += " " + candidate;
            } else {
                load.Module = Open(file, load.Why);
            }
        }
        // Runs once only, since Tried keeps this branch from being entered again.
        if (load.Module == nullptr) std::fprintf(stderr, "tandemic: %s\n", load.Why.c_str());
    }
    if (load.Module == nullptr && why != nullptr) *why = load.Why;
    return load.Module;
}

const INetworkModule* LoadedNetworkModule() {
    TLoad& load = Load();
    std::lock_guard lock(load.Mutex);
    return load.Module;
}

void UseNetworkModuleFile(const std::string& file) {
    TLoad& load = Load();
    std::lock_guard lock(load.Mutex);
    // Has no effect once a load was tried: from then on the stored outcome is returned as it is.
    load.File = file;
}

}  // namespace tandemic
