// The Windows part of the test support: FFmpeg and framora-cli.exe as the build tree has them
// (the side-executable ffmpeg.exe the windows preset puts beside the program), the environment
// through _putenv_s, which the children started meanwhile inherit, and read-only folders by
// their ACL.
#include "testing/test_support.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include <gtest/gtest.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include "platform/subprocess.h"

namespace framora::testing {

namespace fs = std::filesystem;

namespace {

// _putenv_s with an empty value removes the variable.
void set_variable(const std::string& name, const std::optional<std::string>& value) {
  EXPECT_EQ(::_putenv_s(name.c_str(), value ? value->c_str() : ""), 0) << name;
}

std::optional<std::string> variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Wine's ntdll exports its version; Windows' does not.
bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

fs::path system_ffmpeg() { return build_dir() / "ffmpeg-x86_64-pc-windows-msvc.exe"; }

fs::path cli_program() { return build_dir() / "framora-cli.exe"; }

platform::CollectedOutput run_cli(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env) {
  // Windows has no env(1): the variables are set in this process while the child starts and
  // runs (it inherits them), then put back. One run at a time.
  static std::mutex running;
  std::lock_guard lock(running);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (std::size_t i = 0; i < env.size(); ++i) {
    std::string name;
    std::optional<std::string> value;
    if (env[i] == "-u" && i + 1 < env.size()) {
      name = env[++i];
    } else {
      const std::size_t equals = env[i].find('=');
      name = env[i].substr(0, equals);
      value = equals == std::string::npos ? std::string() : env[i].substr(equals + 1);
    }
    saved.emplace_back(name, variable(name));
    set_variable(name, value);
  }
  auto ended = platform::run_and_collect(cli_program(), args);
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) set_variable(it->first, it->second);
  EXPECT_TRUE(ended.ok()) << ended.error();
  return ended.ok() ? *ended : platform::CollectedOutput{};
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  saved_ = variable(name_);
  set_variable(name_, value);
}

ScopedEnv::~ScopedEnv() { set_variable(name_, saved_); }

// A Windows user's rights are the folder's permissions already: nothing to change.
AsOrdinaryUser::AsOrdinaryUser() : was_root_(false) {}

AsOrdinaryUser::~AsOrdinaryUser() = default;

struct ReadOnlyFolder::Impl {
  std::wstring folder;
  // The folder's own security descriptor (LocalFree'd) and its DACL within it, put back at
  // the end; null until the deny is in place.
  PSECURITY_DESCRIPTOR saved = nullptr;
  PACL saved_dacl = nullptr;
};

ReadOnlyFolder::ReadOnlyFolder(fs::path folder) : impl_(std::make_unique<Impl>()) {
  impl_->folder = fs::absolute(folder).wstring();
  const wchar_t* name = impl_->folder.c_str();
  PSECURITY_DESCRIPTOR saved = nullptr;
  PACL saved_dacl = nullptr;
  DWORD error = ::GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, &saved_dacl, nullptr, &saved);
  if (error != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot read the ACL of " << folder << ": error " << error;
    return;
  }
  // A deny entry for everyone, put before the entries that allow: no file or folder may be
  // added, and no entry deleted (a rename over a file deletes it).
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  DWORD everyone_size = sizeof everyone;
  if (!::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &everyone_size)) {
    ::LocalFree(saved);
    ADD_FAILURE() << "no SID for everyone: error " << ::GetLastError();
    return;
  }
  EXPLICIT_ACCESS_W deny{};
  deny.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
  deny.grfAccessMode = DENY_ACCESS;
  deny.grfInheritance = NO_INHERITANCE;
  deny.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  deny.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
  PACL denying = nullptr;
  error = ::SetEntriesInAclW(1, &deny, saved_dacl, &denying);
  if (error == ERROR_SUCCESS) {
    error = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(name), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, denying, nullptr);
    ::LocalFree(denying);
  }
  if (error != ERROR_SUCCESS) {
    ::LocalFree(saved);
    ADD_FAILURE() << "cannot deny new entries in " << folder << ": error " << error;
    return;
  }
  impl_->saved = saved;
  impl_->saved_dacl = saved_dacl;

  // Windows holds every program to the ACL. Wine keeps it as the folder's Unix permissions
  // only, which root passes: there a file made anyway says the folder is not read-only.
  if (!under_wine()) return;
  const std::wstring probe = impl_->folder + L"\\.read-only-probe";
  HANDLE made = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (made != INVALID_HANDLE_VALUE) {
    ::CloseHandle(made);
    skip_reason_ =
        "Wine keeps a folder's ACL as its Unix permissions, which do not bind root, who runs "
        "Wine here: no folder can be made read-only";
  }
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (impl_->saved == nullptr) return;
  EXPECT_EQ(::SetNamedSecurityInfoW(impl_->folder.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    impl_->saved_dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(impl_->saved);
}

}  // namespace framora::testing
