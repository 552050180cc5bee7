// A small filesystem image made and mounted for one test (ext4 through a loop device, NTFS through ntfs-3g).
#pragma once

#include "support/ChildProgram.h"
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Which filesystem a volume holds, and how it is made and mounted.
struct VolumeKind {
    const char *name;
    // The program that makes the filesystem in the image, and its arguments
    // before the image's path.
    const char *make;
    std::vector<std::string> makeArguments;
    // How it is mounted: through the kernel on a loop device, or through a
    // FUSE program given the image and the mount point.
    const char *fuseProgram = nullptr;
};

inline const VolumeKind kExt4SmallInodes{"Ext4With128ByteInodes", "mkfs.ext4", {"-q", "-F", "-I", "128"}};
inline const VolumeKind kNtfsThroughFuse{"NtfsThroughFuse", "mkntfs", {"-F", "-Q", "-q"}, "ntfs-3g"};

// A fresh image of 32 MiB with the filesystem, mounted in a temporary tree
// while the object lives and unmounted on every way out. `skipReason()` tells
// why it could not be mounted here (no tools, no right to mount).
class MountedVolume {
public:
    explicit MountedVolume(const VolumeKind &kind)
    {
        const std::string make = findTool(kind.make);
        const std::string mounter = kind.fuseProgram ? findTool(kind.fuseProgram) : findTool("mount");
        if (make.empty() || mounter.empty() || findTool("umount").empty()) {
            skipReason_ = std::string(kind.make) + " or its mount program is not installed (Debian: e2fsprogs, "
                                                   "ntfs-3g, mount)";
            return;
        }
        const std::string image = tree_.path("volume.img");
        std::ofstream(image, std::ios::binary).close();
        if (::truncate(image.c_str(), 32 * 1024 * 1024) != 0) {
            skipReason_ = "cannot make the image file";
            return;
        }
        std::vector<std::string> makeArguments = kind.makeArguments;
        makeArguments.push_back(image);
        if (const ChildResult made = runChild(make, launchWith(makeArguments)); made.status != 0) {
            skipReason_ = std::string(kind.make) + " cannot make a volume here: " + made.err;
            return;
        }
        mountPoint_ = tree_.makeFolder("mnt");
        const std::vector<std::string> mountArguments =
            kind.fuseProgram ? std::vector<std::string>{image, mountPoint_}
                             : std::vector<std::string>{"-o", "loop", image, mountPoint_};
        if (const ChildResult mounted = runChild(mounter, launchWith(mountArguments)); mounted.status != 0) {
            skipReason_ = "cannot mount a volume here (needs the right to mount, loop devices or FUSE): " + mounted.err;
            return;
        }
        mounted_ = true;
    }
    ~MountedVolume()
    {
        if (!mounted_)
            return;
        const std::string umount = findTool("umount");
        if (runChild(umount, launchWith({mountPoint_})).status != 0)
            runChild(umount, launchWith({"-l", mountPoint_}));
    }
    MountedVolume(const MountedVolume &) = delete;
    MountedVolume &operator=(const MountedVolume &) = delete;

    const std::string &skipReason() const { return skipReason_; }

    // The path of a name on the volume.
    platform::NativePath path(const std::string &relative) const { return mountPoint_ + "/" + relative; }

    // Writes the file (and its folders) on the volume.
    platform::NativePath writeFile(const std::string &relative, const std::string &bytes) const
    {
        for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
            ::mkdir(path(relative.substr(0, slash)).c_str(), 0755);
        std::ofstream(path(relative), std::ios::binary | std::ios::trunc) << bytes;
        return path(relative);
    }

    std::string readFile(const std::string &relative) const
    {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static ChildLaunch launchWith(std::vector<std::string> arguments)
    {
        ChildLaunch launch;
        launch.arguments = std::move(arguments);
        return launch;
    }

    static std::string findTool(const std::string &name)
    {
        for (const char *folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
            const std::string candidate = folder + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return {};
    }

    TempTree tree_;
    platform::NativePath mountPoint_;
    std::string skipReason_;
    bool mounted_ = false;
};

} // namespace testsupport
