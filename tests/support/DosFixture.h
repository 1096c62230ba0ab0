/*
 * Gives each test an open dos.library interface on a fresh system, and reads and writes host files
 * as raw bytes, so no newline translation alters what a test compares.
 */
#ifndef TESTS_DOS_FIXTURE_H
#define TESTS_DOS_FIXTURE_H
/* A fresh system with dos.library open, and host-side file helpers. */
#include "SystemFixture.h"

#include <fstream>
#include <interfaces/dos.h>
#include <iterator>
#include <string>

class DosTest : public SystemTest {
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        dos.emplace(IExec, "dos.library", 36);
        /* Stops SetUp before IDOS is taken, so a failed open ends the test here. */
        ASSERT_NE(dos->iface, nullptr);
        IDOS = dos->iface;
    }
    void TearDown() override
    {
        /* Closed before the base TearDown, which compares the counts and then destroys the system
           this handle calls into. */
        dos.reset();
        SystemTest::TearDown();
    }
    static void Put(const std::filesystem::path& p, const std::string& content)
    {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    static std::string Get(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::optional<LibHandle<DOSIFace>> dos;
    DOSIFace* IDOS = nullptr;
};

#endif
