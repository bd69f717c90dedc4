/*
 * Finds the program's folder through /proc/self/exe and opens a library there by its full path, so
 * dlopen's search path plays no part in finding it.
 */
#include "platform/beside_program.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace corvasta {

void* LoadBesideProgram(const char* file, const char* entry, std::string& error)
{
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        error = "/proc/self/exe: " + ec.message();
        return nullptr;
    }
    const std::string library = (program.parent_path() / file).string();
    // RTLD_NOW makes an unresolved symbol fail here, with a message, rather than at a later call.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = dlerror();
        return nullptr;
    }
    void* symbol = dlsym(handle, entry);
    if (!symbol) {
        const char* text = dlerror();
        error = text ? text : library + ": " + entry;
    }
    return symbol;
}

}  // namespace corvasta
