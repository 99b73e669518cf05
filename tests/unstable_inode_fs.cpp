// A FUSE file system for the tests: the files of a folder on the real disk,
// behaving as a network volume does where the no-replace moves' last resort
// is needed. No renameat2(RENAME_NOREPLACE), no hard links, no extended
// attributes, and inode numbers that are not stable: every question about a
// file gets another number, as sshfs, SMB/CIFS and many FUSE volumes hand
// out numbers that differ between a file's descriptor and its path.
//
// Another client of the volume steps in at three kinds of names, when a plain
// rename reaches them:
// - a source whose name begins with "vanishing" is renamed away (to its name
//   plus ".moved-by-another-client") just before the rename, which then
//   finds nothing: ENOENT;
// - a target whose name begins with "contested" is taken by another client's
//   own empty file, put over the name just before the rename, which then
//   fails as a dropped connection does: EIO;
// - a source whose name begins with "flaky" fails to move, as over a
//   dropped connection: EIO.
//
// Usage: unstable_inode_fs BACKING_FOLDER MOUNT_POINT [FUSE options]

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace volume {

std::string backing;
std::atomic<unsigned long> questions{0};

std::string real(const char *path)
{
    return backing + path;
}

const char *nameOf(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool startsWith(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int result(int value)
{
    return value < 0 ? -errno : 0;
}

void *init(fuse_conn_info *, fuse_config *config)
{
    // The numbers below reach the callers, and every question reaches us.
    config->use_ino = 1;
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    config->hard_remove = 1;
    return nullptr;
}

int getattr(const char *path, struct stat *status, fuse_file_info *file)
{
    if ((file ? ::fstat(int(file->fh), status) : ::lstat(real(path).c_str(), status)) != 0)
        return -errno;
    // Another number at every question.
    status->st_ino = (status->st_ino << 20) | (++questions & 0xfffff);
    return 0;
}

int readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    DIR *folder = ::opendir(real(path).c_str());
    if (!folder)
        return -errno;
    while (const dirent *entry = ::readdir(folder))
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(folder);
    return 0;
}

int mkdir(const char *path, mode_t mode)
{
    return result(::mkdir(real(path).c_str(), mode));
}

int unlink(const char *path)
{
    return result(::unlink(real(path).c_str()));
}

int rmdir(const char *path)
{
    return result(::rmdir(real(path).c_str()));
}

int rename(const char *from, const char *to, unsigned int flags)
{
    if (flags != 0)
        return -EINVAL;  // what such a volume answers RENAME_NOREPLACE with
    if (startsWith(nameOf(from), "vanishing")) {
        const std::string away = real(from) + ".moved-by-another-client";
        ::rename(real(from).c_str(), away.c_str());
        return -ENOENT;
    }
    if (startsWith(nameOf(to), "contested")) {
        const std::string theirs = real(to) + ".another-client";
        const int fd = ::open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0)
            ::close(fd);
        ::rename(theirs.c_str(), real(to).c_str());
        return -EIO;
    }
    if (startsWith(nameOf(from), "flaky"))
        return -EIO;
    return result(::rename(real(from).c_str(), real(to).c_str()));
}

int link(const char *, const char *)
{
    return -EPERM;  // sshfs -o disable_hardlink
}

int chmod(const char *path, mode_t mode, fuse_file_info *)
{
    return result(::chmod(real(path).c_str(), mode));
}

int chown(const char *path, uid_t user, gid_t group, fuse_file_info *)
{
    return result(::lchown(real(path).c_str(), user, group));
}

int truncate(const char *path, off_t length, fuse_file_info *file)
{
    return result(file ? ::ftruncate(int(file->fh), length) : ::truncate(real(path).c_str(), length));
}

int utimens(const char *path, const timespec times[2], fuse_file_info *file)
{
    return result(file ? ::futimens(int(file->fh), times)
                       : ::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int create(const char *path, mode_t mode, fuse_file_info *file)
{
    const int fd = ::open(real(path).c_str(), file->flags, mode);
    if (fd < 0)
        return -errno;
    file->fh = std::uint64_t(fd);
    return 0;
}

int open(const char *path, fuse_file_info *file)
{
    const int fd = ::open(real(path).c_str(), file->flags);
    if (fd < 0)
        return -errno;
    file->fh = std::uint64_t(fd);
    return 0;
}

int read(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    const ssize_t done = ::pread(int(file->fh), buffer, size, offset);
    return done < 0 ? -errno : int(done);
}

int write(const char *, const char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    const ssize_t done = ::pwrite(int(file->fh), buffer, size, offset);
    return done < 0 ? -errno : int(done);
}

int release(const char *, fuse_file_info *file)
{
    ::close(int(file->fh));
    return 0;
}

int fsync(const char *, int, fuse_file_info *file)
{
    return result(::fsync(int(file->fh)));
}

int statfs(const char *path, struct statvfs *status)
{
    return result(::statvfs(real(path).c_str(), status));
}

} // namespace volume

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BACKING_FOLDER MOUNT_POINT [FUSE options]\n", argv[0]);
        return 2;
    }
    volume::backing = argv[1];
    fuse_operations operations{};
    operations.init = volume::init;
    operations.getattr = volume::getattr;
    operations.readdir = volume::readdir;
    operations.mkdir = volume::mkdir;
    operations.unlink = volume::unlink;
    operations.rmdir = volume::rmdir;
    operations.rename = volume::rename;
    operations.link = volume::link;
    operations.chmod = volume::chmod;
    operations.chown = volume::chown;
    operations.truncate = volume::truncate;
    operations.utimens = volume::utimens;
    operations.create = volume::create;
    operations.open = volume::open;
    operations.read = volume::read;
    operations.write = volume::write;
    operations.release = volume::release;
    operations.fsync = volume::fsync;
    operations.statfs = volume::statfs;
    // fuse_main takes the program's name, the mount point and the options.
    argv[1] = argv[0];
    return fuse_main(argc - 1, argv + 1, &operations, nullptr);
}
