#ifndef TESTS_SYSTEM_FIXTURE_H
#define TESTS_SYSTEM_FIXTURE_H
/*
 * A fresh host system per test, with its own temporary ENV: and ENVARC:, T: on
 * its RAM:, the calling thread adopted as a task, and the checks that every
 * counted resource is back where it was when the test began and that the host
 * recorded no misuse.
 */
#include <gtest/gtest.h>
#include <system/System.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /* What the counts are to come back to; a test may move it on. */
    void Rebaseline() { baseline_ = sys->counts().Take(); }

    std::filesystem::path tmp;
    std::unique_ptr<host::System> sys;
    ExecIFace* IExec = nullptr;

private:
    host::Snapshot baseline_;
};

/* A write the compiler does not see, as code built without the sanitizer
 * makes it (under it, the walls around arena blocks are poisoned as well). */
inline void StrayWrite(uint8* q, uint8 v)
{
    __asm__ volatile("" : "+r"(q));
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(q, 1);
#endif
    *q = v;
}

/* A deadlock guard, not a timing check: polls until pred holds, false only when
 * a generous limit passes first. */
inline bool WaitUntil(const std::function<bool()>& pred)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/* Opens a library with its main interface and closes both at scope end. */
template <class I> struct LibHandle {
    LibHandle(ExecIFace* exec, const char* name, uint32 version) : exec(exec)
    {
        lib = exec->OpenLibrary(name, version);
        if (lib)
            iface = reinterpret_cast<I*>(exec->GetInterface(lib, "main", 1, nullptr));
    }
    ~LibHandle()
    {
        if (iface)
            exec->DropInterface(reinterpret_cast<struct Interface*>(iface));
        if (lib)
            exec->CloseLibrary(lib);
    }
    I* operator->() const { return iface; }
    ExecIFace* exec;
    struct Library* lib = nullptr;
    I* iface = nullptr;
};

#endif
