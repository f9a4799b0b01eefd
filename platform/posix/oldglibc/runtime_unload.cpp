// A library with the C++ runtime linked in has its own copy of the runtime's emergency
// exception pool (about 70 KB, taken when the library loads); nobody else knows of it, so it
// is given back when the library is unloaded, or every load and unload would lose it.
namespace __gnu_cxx {
void __freeres() noexcept;  // the runtime's own release of that pool
}

__attribute__((destructor)) static void ReleaseRuntimePool() { __gnu_cxx::__freeres(); }
