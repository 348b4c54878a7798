/*
 * Runs shell commands as root inside a mount namespace of their own with a test folder
 * bind-mounted over /dev, checks whether that can work here, and makes block device nodes for
 * tests. WithScratchDev wraps the command. WhyNoScratchDev runs a wrapped check for a mark file
 * and returns the failure text. ScratchBlockDevice tries to attach a loop device over a 1 MiB
 * backing file that starts with Marker(); if that fails, it makes a node no driver serves, and it
 * records why in whyNone_ or whyNoMarker_. The destructor detaches the loop device, and FirstBytes
 * reads the start back through the node.
 */
#include "tests/support/ScratchDev.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace Veskor::TestSupport {

std::string WithScratchDev(const std::string& command, const std::filesystem::path& dev)
{
    // Other users get the command unchanged, since they cannot write into /dev anyway.
    if (::geteuid() != 0) return command;
    // Private propagation, or the mount would show through to the machine's own namespace; each
    // step runs only when the one before succeeded.
    return "unshare --mount --propagation private -- sh -c " +
           ShellQuoted("mount --make-rprivate / && mount --bind " + ShellQuoted(dev.string()) + " /dev && exec sh -c " +
                       ShellQuoted(command));
}

std::string WhyNoScratchDev()
{
    // For other users the wrapper changes nothing, so there is nothing that can fail.
    if (::geteuid() != 0) return {};
    const TempDir probe;
    const std::filesystem::path dev = probe.Path() / "dev";
    std::filesystem::create_directory(dev);
    WriteFile(dev / "mark", "");
    // The file shows up as /dev/mark only when every step of the chain succeeded and the bind
    // mount took effect.
    const CommandResult check = RunShell(WithScratchDev("test -f /dev/mark", dev));
    if (check.exitCode == 0) return {};
    return "no mount namespace with a folder mounted over /dev can be made here (unshare --mount, mount --bind): " +
           check.err;
}

std::string ScratchBlockDevice::Marker()
{
    std::string marker;
    // Appends numbered lines until the text reaches at least 4096 bytes, so no two lines of the
    // marker are the same.
    for (int line = 0; marker.size() < 4096; ++line)
        marker += "tarno scratch disk, line " + std::to_string(line) + "\n";
    return marker;
}

ScratchBlockDevice::ScratchBlockDevice(const std::filesystem::path& folder, const std::string& name)
    : node_{folder / name}
{
    if (::geteuid() == 0) {
        const std::filesystem::path backing = folder / (name + ".backing");
        // Marker() gives the same text on every call, so the padding brings the file to exactly
        // 1024 * 1024 bytes.
        WriteFile(backing, Marker() + std::string(1024 * 1024 - Marker().size(), '\0'));
        const CommandResult attach = RunCommand({"losetup", "--find", "--show", backing.string()});
        // losetup --show prints the attached device's path; when nothing is printed, find gives
        // npos and device stays empty, so the stat check below fails.
        std::string device = attach.out.substr(0, attach.out.find('\n'));
        struct stat info
        {};
        if (attach.exitCode == 0 && ::stat(device.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
            loop_ = device;
            // The node gets the loop device's own number, so opening node_ reaches it. loop_ is
            // set first, so the destructor detaches it even when mknod fails.
            if (::mknod(node_.c_str(), S_IFBLK | 0600, info.st_rdev) == 0) return;
            whyNone_ = "no block device node can be made here: " + std::string{std::strerror(errno)};
            return;
        }
        whyNoMarker_ = "no loop device can be attached here (losetup: " + attach.err +
                       "), so the block device is a node no driver serves and holds no marker";
    } else {
        whyNoMarker_ = "only root attaches a loop device: the block device holds no marker";
    }
    // Reached only when no loop device was attached.
    if (::mknod(node_.c_str(), S_IFBLK | 0600, ::makedev(240, 0)) != 0)
        whyNone_ = "no block device can be made here: " + std::string{std::strerror(errno)};
}

ScratchBlockDevice::~ScratchBlockDevice()
{
    if (!loop_.empty()) RunCommand({"losetup", "--detach", loop_});
}

std::string ScratchBlockDevice::FirstBytes() const
{
    const int fd = ::open(node_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + node_.string() + ": " + std::strerror(errno);
    // Reads at most as many bytes as the marker, from offset 0. A failed pread gives an empty
    // string and a short read a shorter one, so either differs from Marker().
    std::string bytes(Marker().size(), '\0');
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

}  // namespace Veskor::TestSupport
