#include "fileownership.h"

#include <aclapi.h>
#include <memory>
#include <QDir>
#include <QFileDevice>
#include <windows.h>

namespace {

// What the running user's files are owned by.
bool isCurrentUser(PSID owner)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> buffer(new char[size]);
    const bool known = GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
    CloseHandle(token);
    return known && EqualSid(reinterpret_cast<TOKEN_USER *>(buffer.get())->User.Sid, owner);
}

// A file owned by the running user whose access rules all come from its folder.
bool hasOnlyWhatANewFileGets(const wchar_t *path)
{
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;
    if (GetNamedSecurityInfoW(path, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &access, nullptr, &security) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    bool inherited = access && GetSecurityDescriptorControl(security, &control, &revision) &&
                     !(control & SE_DACL_PROTECTED);
    for (DWORD i = 0; inherited && i < access->AceCount; ++i) {
        void *entry = nullptr;
        inherited = GetAce(access, i, &entry) &&
                    (static_cast<ACE_HEADER *>(entry)->AceFlags & INHERITED_ACE);
    }
    const bool same = inherited && isCurrentUser(owner);
    LocalFree(security);
    return same;
}

} // namespace

// A file created beside the existing one gets its access rules from the folder and belongs to
// the running user; it can take the existing file's place only where that one has nothing else.
// Windows gives no way to hand the rules over through the handle Qt writes with.
bool takeOverOwnership(QFileDevice &, const QString &existingPath)
{
    const QString nativePath = QDir::toNativeSeparators(existingPath);
    const auto *path = reinterpret_cast<const wchar_t *>(nativePath.utf16());
    const DWORD attributes = GetFileAttributesW(path);
    constexpr DWORD newFileAttributes =
        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & ~newFileAttributes) &&
           hasOnlyWhatANewFileGets(path);
}
