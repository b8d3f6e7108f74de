// The module's whole interface with the host: three C functions and the load hook. The library
// is built with hidden visibility; only these three are exported (exports.map).
#include "module/Module.h"

#include <dlfcn.h>

#include <exception>
#include <stdexcept>

#define CCP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The host catches std::exception: anything else thrown inside becomes one.
template <typename F>
void asHostCall(F&& call)
{
    try {
        call();
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        throw std::runtime_error("Falha desconhecida no módulo Conta Corrente Produto.");
    }
}

} // namespace

// first and third are not read. handle is the host's open PGconn*.
CCP_EXPORT void DBSync(void* /*first*/, void* handle, void* /*third*/)
{
    asHostCall([handle] { module::DBSync(handle); });
}

// first is not read. modal: show the ledger modally (and return when it closes).
CCP_EXPORT void Ex_F_Conta_Corrente_Produto(void* /*first*/, bool modal)
{
    asHostCall([modal] { module::Ex_F_Conta_Corrente_Produto(modal); });
}

CCP_EXPORT void LibExit()
{
    asHostCall([] { module::LibExit(); });
}

namespace {

// Qt keeps pointers into a library that created widgets (string literals in its font cache,
// meta-type interfaces), so the module must stay mapped after the host's dlclose.
void stayMapped()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&stayMapped), &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

__attribute__((constructor)) void loadLibrary()
{
    stayMapped();
    module::loadHook();
}

} // namespace
