/*
 * Checks that libraries and system calls can be reached by their Windows names, and that version
 * queries give the expected answers. LoadLibrary turns a name into a native library file or finds
 * a system module whose calls were registered, and GetProcAddress then looks calls up in either.
 * Handles are counted, so each successful load needs one FreeLibrary. The last test covers the
 * string that identifies the build of a loaded object. The probe library must lie beside the test
 * program, and libqrencode must be installed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/win/ModuleBuild.h"
#include "platform/win/Windows.h"

namespace {

TEST(Modules, WindowsNamesLoadLibrariesBesideTheProgram) {
  EXPECT_EQ(plat::LibraryFileName("SPHYG100.dll"), "libSPHYG100.so");
  EXPECT_EQ(plat::LibraryFileName("GIX_CTRL"), "libGIX_CTRL.so");
  HMODULE module = LoadLibraryA("TrelmProbe.dll");
  ASSERT_NE(module, nullptr) << plat::LastLoadError();
  // The name becomes libTRELMPROBE.so, and no file of that spelling exists.
  EXPECT_EQ(LoadLibraryW(L"TRELMPROBE"), nullptr);  // file names keep their case
  using Answer = int (*)();
  auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "TrelmProbeAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Adds no reference: the two loads in this test are used up by exactly two successful
  // FreeLibrary calls.
  EXPECT_EQ(GetModuleHandleA("TrelmProbe.dll"), module);
  wchar_t file[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(module, file, MAX_PATH), 0u);
  EXPECT_EQ(plat::WideToUtf8(file), plat::ProgramFolder() + "/libTrelmProbe.so");

  HMODULE again = LoadLibraryW(L"TrelmProbe.dll");
  EXPECT_EQ(again, module);  // one module, two references
  EXPECT_TRUE(FreeLibrary(again));
  // The first release leaves one reference, so calls can still be looked up.
  EXPECT_EQ(GetProcAddress(module, "TrelmProbeAnswer") != nullptr, true);
  EXPECT_TRUE(FreeLibrary(module));
  // The second release was the last one, so the old handle must now be reported as invalid, both
  // here and in the lookup below.
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(module, "TrelmProbeAnswer"), nullptr);
}

TEST(Modules, DistributionLibrariesAndRegisteredSystemCalls) {
  // This name does not follow the usual lib-and-.so rule; it maps to the distribution's own
  // library with its version suffix.
  EXPECT_EQ(plat::LibraryFileName("qrcodelib.dll"), "libqrencode.so.4");
  HMODULE qr = LoadLibraryA("qrcodelib.dll");
  ASSERT_NE(qr, nullptr) << plat::LastLoadError();
  EXPECT_NE(GetProcAddress(qr, "QRcode_encodeString"), nullptr);
  FreeLibrary(qr);

  // Static because the fake captures nothing. It returns the new count, so the 1 from the call
  // below proves that this very function was found.
  static int reenumerated = 0;
  using Reenumerate = DWORD (*)(DWORD, ULONG);
  Reenumerate fake = [](DWORD, ULONG) -> DWORD { return ++reenumerated; };
  plat::RegisterSystemProc("cfgmgr32", "CM_Reenumerate_DevNode", fake);
  // Registered as "cfgmgr32" but loaded in capitals with an extension: system modules ignore case,
  // unlike library files.
  HMODULE cfgmgr = LoadLibraryW(L"CFGMGR32.DLL");
  ASSERT_NE(cfgmgr, nullptr);
  auto found = reinterpret_cast<Reenumerate>(GetProcAddress(cfgmgr, "CM_Reenumerate_DevNode"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found(0, 0), 1u);
  EXPECT_EQ(GetProcAddress(cfgmgr, "CM_Locate_DevNodeW"), nullptr);
  FreeLibrary(cfgmgr);
}

TEST(Modules, MissingLibraryFailsClearly) {
  EXPECT_EQ(LoadLibraryA("NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_NE(plat::LastLoadError(), "");
  EXPECT_EQ(GetModuleHandleA("NoSuchLibrary.dll"), nullptr);
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

TEST(OsInfo, VersionsAndSystemCallsByName) {
  OSVERSIONINFOW info{};
  // The caller states the structure's size before the call. Both the plain and the extended form
  // are accepted, while 100 fits neither and is refused.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 2u);
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
  // GetVersion packs the major version into the lowest byte, and a clear top bit marks the NT
  // family.
  EXPECT_EQ(LOBYTE(LOWORD(GetVersion())), 6);
  OSVERSIONINFOW wrongSize{};
  wrongSize.dwOSVersionInfoSize = 100;
  EXPECT_FALSE(GetVersionExW(&wrongSize));

  using NtVersion = void (*)(LPDWORD, LPDWORD, LPDWORD);
  HMODULE ntdll = LoadLibraryW(L"ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  auto version = reinterpret_cast<NtVersion>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers"));
  ASSERT_NE(version, nullptr);
  // minor starts at 9 so that the expected 0 proves it was written. This call reports 10.0 where
  // GetVersionExW says 6.2, much as Windows does for programs that do not declare support for
  // newer versions.
  DWORD major = 0, minor = 9, build = 0;
  version(&major, &minor, &build);
  EXPECT_EQ(major, 10u);
  EXPECT_EQ(minor, 0u);
  FreeLibrary(ntdll);

  using Wow64 = BOOL (*)(HANDLE, PBOOL);
  auto isWow64 = reinterpret_cast<Wow64>(GetProcAddress(GetModuleHandleA("kernel32"), "IsWow64Process"));
  ASSERT_NE(isWow64, nullptr);
  BOOL wow64 = FALSE;
  EXPECT_TRUE(isWow64(GetCurrentProcess(), &wow64));
  // The expected answer depends on the build: TRUE with 8-byte pointers and FALSE otherwise.
  EXPECT_EQ(wow64 != FALSE, sizeof(void*) == 8);

  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExW(&ex));
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  EXPECT_GE(system.dwNumberOfProcessors, 1u);
#if defined(__x86_64__)
  EXPECT_EQ(system.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
#endif
}

}  // namespace

// What a cache of a build's results is keyed by: each loaded object's own build, the
// same wherever in the object the address lies, and nothing for an address of no object.
TEST(Modules, BuildOfTheObjectHoldingAnAddress) {
  HMODULE module = LoadLibraryA("TrelmProbe.dll");
  ASSERT_NE(module, nullptr) << plat::LastLoadError();
  const void* probe = reinterpret_cast<const void*>(GetProcAddress(module, "TrelmProbeAnswer"));
  ASSERT_NE(probe, nullptr);
  // A static object lies inside the program's own image, so its address stands for the program.
  static const int inProgram = 0;
  const std::string probeBuild = plat::ModuleBuild(probe), programBuild = plat::ModuleBuild(&inProgram);
  const std::string platformBuild = plat::ModuleBuild(reinterpret_cast<const void*>(&plat::LibraryFileName));
  // At least 16 lower-case hex digits, which is 8 bytes of identification.
  EXPECT_GE(probeBuild.size(), 16u);
  EXPECT_EQ(probeBuild.find_first_not_of("0123456789abcdef"), std::string::npos) << probeBuild;
  EXPECT_FALSE(programBuild.empty());
  EXPECT_FALSE(platformBuild.empty());
  EXPECT_NE(probeBuild, programBuild);
  EXPECT_NE(probeBuild, platformBuild);
  // Another function of the same object must give the same string, wherever it lies in that
  // object.
  EXPECT_EQ(plat::ModuleBuild(reinterpret_cast<const void*>(&plat::ProgramFolder)), platformBuild);
  // Heap memory belongs to no loaded object, so the answer is empty.
  const auto heap = std::make_unique<int>(0);
  EXPECT_EQ(plat::ModuleBuild(heap.get()), "");
  // Released only at the end, since probe points into the library and may be unmapped afterwards.
  EXPECT_TRUE(FreeLibrary(module));
}
