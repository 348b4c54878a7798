#pragma once

#include <sys/types.h>
#include <filesystem>
#include <string>

namespace Veskor::TestSupport {

// Tests that give a program names under /dev (/dev/stdout, /dev/fd/1) run it so that it cannot
// write into the machine's /dev, whatever it does with those names: root may write there.

// `command` for sh, run as root by sh in a mount namespace of its own, where the folder `dev` (a
// folder of the test, holding the links the command needs) is mounted over /dev, so that what the
// command writes into /dev lands in `dev`. Any other user may not write into /dev: the command
// runs as it is.
std::string WithScratchDev(const std::string& command, const std::filesystem::path& dev);

// Why WithScratchDev cannot run a command here (root without the right to mount, as in some
// containers), empty when it can.
std::string WhyNoScratchDev();

// A block device node inside a test's folder, for checks that a program never writes into one.
// As root, where losetup works, the node is a loop device over a file of the folder that holds
// Marker() at its start, detached again when this object goes; elsewhere (another user, or a
// container without loop devices) a node with a device number no driver serves (major 240), which
// nothing can open, made only where mknod works. Never a real disk.
class ScratchBlockDevice
{
public:
    // Makes the node `name` in `folder`.
    ScratchBlockDevice(const std::filesystem::path& folder, const std::string& name);
    ~ScratchBlockDevice();

    ScratchBlockDevice(const ScratchBlockDevice&) = delete;
    ScratchBlockDevice& operator=(const ScratchBlockDevice&) = delete;

    // Why no node could be made, empty when there is one.
    const std::string& WhyNone() const { return whyNone_; }
    // Why the marker cannot be checked (no loop device), empty when it can.
    const std::string& WhyNoMarker() const { return whyNoMarker_; }
    const std::filesystem::path& Node() const { return node_; }
    // The bytes the loop device starts with, and what it starts with now, read through the node.
    static std::string Marker();
    std::string FirstBytes() const;

private:
    std::filesystem::path node_;
    std::string loop_;  // the loop device attached, empty when none
    std::string whyNone_;
    std::string whyNoMarker_;
};

}  // namespace Veskor::TestSupport
