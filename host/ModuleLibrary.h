#pragma once

#include <QString>

// The module loaded by path, as the ERP loads it: dlopen, the three entry points, LibExit before
// dlclose. Failures of the entry points arrive as std::exceptions.
class ModuleLibrary {
public:
    // Loads the library; throws std::runtime_error with dlerror's text when it or an entry
    // point is missing.
    explicit ModuleLibrary(const QString& path);
    // Calls LibExit (once) and unloads.
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    void dbSync(void* connection);
    void openLedger(bool modal);
    // LibExit; later calls do nothing.
    void exit();
    // LibExit, then dlclose.
    void unload();
    bool isLoaded() const { return m_handle != nullptr; }

private:
    using DBSyncFn = void (*)(void*, void*, void*);
    using OpenFn = void (*)(void*, bool);
    using ExitFn = void (*)();

    void* m_handle = nullptr;
    DBSyncFn m_dbSync = nullptr;
    OpenFn m_open = nullptr;
    ExitFn m_exit = nullptr;
    bool m_exited = false;
};
