/*
 * Turns a failed open of a device path into a sentence that tells the user what is wrong.
 * inspectDevice collects the facts about the path, and describeOpenFailure then picks the wording:
 * the kind of node settles it where the path is plainly no serial device, and the port's error
 * decides the rest. Only a permission error on a character device draws on the ownership and group
 * facts.
 */
#include "openfailure.h"

#include <cerrno>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
std::string groupName(gid_t gid)
{
    // The library may reuse this record at its next lookup, so the name is copied out at once.
    // With no entry the number itself is shown.
    if (const group *g = ::getgrgid(gid))
        return g->gr_name;
    return std::to_string(gid);
}

std::string userName(uid_t uid)
{
    if (const passwd *p = ::getpwuid(uid))
        return p->pw_name;
    return std::to_string(uid);
}

bool loginHasGroup(gid_t gid)
{
    // POSIX leaves open whether getgroups lists the effective group, so it is checked on its own.
    if (::getegid() == gid)
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    }
    return false;
}

// Whether the user and group databases put the user in the group today.
bool databaseHasMember(uid_t uid, gid_t gid)
{
    const passwd *p = ::getpwuid(uid);
    if (!p)
        return false;
    // Copied before getgrouplist, whose own lookups may overwrite the record p points to.
    const std::string name = p->pw_name;
    const gid_t primary = p->pw_gid;
    if (primary == gid)
        return true;
    int n = 64;
    std::vector<gid_t> groups;
    // glibc answers a list that is too short with -1 and puts the needed count in n: with 70
    // groups the first call fails at 64 and the second has room for all 70.
    for (int attempt = 0; attempt < 2; ++attempt) {
        groups.resize(static_cast<std::size_t>(n));
        if (::getgrouplist(name.c_str(), primary, groups.data(), &n) >= 0) {
            // Drops the unused tail, whose zeros would otherwise match group 0.
            groups.resize(static_cast<std::size_t>(n));
            for (gid_t g : groups) {
                if (g == gid)
                    return true;
            }
            return false;
        }
    }
    return false;
}
#endif

std::string joinCommand(const DeviceFacts &facts)
{
    return "    sudo adduser " + facts.user + " " + facts.group;
}

std::string describePermission(const std::string &device, const DeviceFacts &facts)
{
    // Permissions that allow the open leave the lock as the cause of the refusal, so this is
    // settled before any group advice.
    if (facts.userMayOpen)
        return device + " is in use by another program. Close that program, or choose "
                        "another port.";
    if (facts.memberSinceLogin)
        return "Your user " + facts.user + " is in the group " + facts.group + " that owns " +
               device +
               ", but this login began before it was added. Log out and log in "
               "again, then start Tintrix.";
    if (facts.groupMayOpen)
        return "Your user " + facts.user + " is not allowed to open " + device +
               ". The device belongs to the group " + facts.group +
               "; to join that group, run\n\n" + joinCommand(facts) +
               "\n\nthen log out and log in again: a new group counts only from a new "
               "login.";
    return "Your user " + facts.user + " is not allowed to open " + device + ". Only its owner (" +
           facts.owner +
           ") may open it: its permissions give its "
           "group " +
           facts.group + " no access.";
}

} // namespace

DeviceFacts inspectDevice(const std::string &path)
{
    DeviceFacts facts;
#ifndef _WIN32
    facts.user = userName(::getuid());
    struct stat st {};
    // stat follows links, so a link to a device is judged by its target.
    if (::stat(path.c_str(), &st) != 0) {
        // A name too long for the system cannot name a device either.
        facts.kind = DeviceFacts::Kind::Missing;
        // Other errors, such as a folder on the path that may not be searched, do not prove the
        // device absent, so they must not end as Missing.
        if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG)
            facts.kind = DeviceFacts::Kind::Other;
        return facts;
    }
    if (S_ISCHR(st.st_mode))
        facts.kind = DeviceFacts::Kind::CharDevice;
    else if (S_ISREG(st.st_mode))
        facts.kind = DeviceFacts::Kind::RegularFile;
    else if (S_ISDIR(st.st_mode))
        facts.kind = DeviceFacts::Kind::Directory;
    else
        facts.kind = DeviceFacts::Kind::Other;
    facts.group = groupName(st.st_gid);
    facts.owner = userName(st.st_uid);
    // Both bits are needed: mode 0660 passes, 0640 does not.
    facts.groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    facts.userMayOpen = ::access(path.c_str(), R_OK | W_OK) == 0;
    // Needs both halves: the running process lacks the group, and the database already grants it.
    facts.memberSinceLogin = !loginHasGroup(st.st_gid) && databaseHasMember(::getuid(), st.st_gid);
#else
    (void)path;
#endif
    return facts;
}

std::string describeOpenFailure(const std::string &device, OpenError error,
                                const std::string &systemReason, const DeviceFacts &facts)
{
    using Kind = DeviceFacts::Kind;
    switch (facts.kind) {
    case Kind::Missing:
        return "The device " + device +
               " does not exist. Check its name, and that the "
               "meter's adapter is plugged in.";
    case Kind::RegularFile:
        return device + " is a file, not a serial device.";
    case Kind::Directory:
        return device + " is a folder, not a serial device.";
    case Kind::Other:
        // After a stat that failed for lack of access the real kind is unknown, so a permission
        // error goes on to the plain refusal below.
        if (error == OpenError::Permission)
            break;
        return device + " is not a serial device.";
    case Kind::CharDevice:
        break;
    }
    switch (error) {
    case OpenError::Permission:
        if (facts.kind == Kind::CharDevice)
            return describePermission(device, facts);
        return "Your user " + facts.user + " is not allowed to open " + device + ".";
    case OpenError::NotTerminal:
        return device + " is a device, but not a serial port.";
    case OpenError::NotFound:
        return "There is no port behind " + device + " (the system says: " + systemReason + ").";
    case OpenError::Other:
        break;
    }
    return device + " could not be opened: " + systemReason + ".";
}
