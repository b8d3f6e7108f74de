/*
 * Loads a shared library, resolves its three entry points and forwards calls to them. Unloading
 * runs the exit entry point before the library's code is unmapped.
 */
#include "ModuleLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace {

std::string lastDlError()
{
    const char* text = dlerror();
    return text ? text : "unknown error";
}

} // namespace

ModuleLibrary::ModuleLibrary(const QString& path)
{
    // Clears any older error, so the text read after a failure belongs to this load.
    dlerror();
    m_handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr)
        throw std::runtime_error("cannot load the module: " + lastDlError());
    m_dbSync = reinterpret_cast<DBSyncFn>(dlsym(m_handle, "DBSync"));
    m_open = reinterpret_cast<OpenFn>(dlsym(m_handle, "Ex_F_Conta_Corrente_Produto"));
    m_exit = reinterpret_cast<ExitFn>(dlsym(m_handle, "LibExit"));
    if (m_dbSync == nullptr || m_open == nullptr || m_exit == nullptr) {
        // The text is fetched before dlclose can replace it. The destructor won't run after a
        // throwing constructor, so the handle is closed here.
        const std::string error = lastDlError();
        dlclose(m_handle);
        m_handle = nullptr;
        throw std::runtime_error("the module lacks an entry point: " + error);
    }
}

ModuleLibrary::~ModuleLibrary()
{
    try {
        unload();
    } catch (...) {
        // A destructor has nobody to report to; unload() is called explicitly on the normal path.
    }
}

void ModuleLibrary::dbSync(void* connection)
{
    m_dbSync(nullptr, connection, nullptr);
}

void ModuleLibrary::openLedger(bool modal)
{
    m_open(nullptr, modal);
}

void ModuleLibrary::exit()
{
    if (m_handle == nullptr || m_exited)
        return;
    // Set before the call, so an exit that throws isn't repeated by the destructor.
    m_exited = true;
    m_exit();
}

void ModuleLibrary::unload()
{
    if (m_handle == nullptr)
        return;
    exit();
    dlclose(m_handle);
    m_handle = nullptr;
}
