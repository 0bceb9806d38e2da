#include "highscores/ScoreTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/DataFiles.h"
#include "app/DataFileCheck.h"

const char *const ScoreTable::ScoreFile = dataFiles::ScoreFilePath.text;

namespace
{

const char *const ScoreDirectory = dataFiles::Folder;
// mkstemp fills in the X's with a name no file has: an existing name, or a link planted under a
// guessable one, is never followed or reused.
const char *const ScoreFileTemplate = dataFiles::ScoreTemporaryPath.text;

int readInt32(const unsigned char *bytes)
{
    const uint32_t value =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    int32_t result;
    std::memcpy(&result, &value, 4);
    return result;
}

void writeInt32(unsigned char *bytes, int value)
{
    uint32_t raw;
    std::memcpy(&raw, &value, 4);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(raw >> (8 * i));
}

void encodeRecord(unsigned char *record, const HighScoreEntry &row)
{
    std::memset(record, 0, ScoreTable::RecordSize);
    HighScoreEntry::copyText(reinterpret_cast<char *>(record), HighScoreEntry::NameSize, row.name,
                             HighScoreEntry::NameSize);
    writeInt32(record + 20, row.score);
    int versionBits;
    std::memcpy(&versionBits, &row.version, 4);
    writeInt32(record + 24, versionBits);
    writeInt32(record + 28, row.level);
}

void decodeRecord(const unsigned char *record, HighScoreEntry &row)
{
    row.clearLocal();
    HighScoreEntry::copyText(row.name, HighScoreEntry::NameSize, reinterpret_cast<const char *>(record),
                             HighScoreEntry::NameSize);
    row.score = readInt32(record + 20);
    const int versionBits = readInt32(record + 24);
    std::memcpy(&row.version, &versionBits, 4);
    row.level = readInt32(record + 28);
}

bool writeAll(int fd, const unsigned char *data, size_t length)
{
    while (length > 0) {
        const ssize_t done = write(fd, data, length);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        data += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

// A game killed in the middle of a save leaves its temporary file; the next save, holding the
// lock, clears them away so they cannot pile up.
void removeLeftoverTemporaries()
{
    DIR *dir = opendir(ScoreDirectory);
    if (!dir)
        return;
    const size_t prefix = std::strlen(dataFiles::ScoreFile) + 1; // "hsc."
    const size_t length = std::strlen(dataFiles::ScoreTemporary);
    while (dirent *entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, dataFiles::ScoreTemporary, prefix) != 0 || std::strlen(entry->d_name) != length)
            continue;
        const std::string path = std::string(ScoreDirectory) + "/" + entry->d_name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
            unlink(path.c_str());
    }
    closedir(dir);
}

// Holds an advisory lock on the score directory: the table file itself is replaced by rename, so
// a lock on it would not outlive the first save.
class DirectoryLock
{
  public:
    DirectoryLock() : fd(open(ScoreDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd >= 0)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~DirectoryLock()
    {
        if (fd >= 0)
            close(fd);
    }
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;
    bool held() const { return fd >= 0; }
    int descriptor() const { return fd; }

  private:
    int fd;
};

} // namespace

ScoreTable::ScoreTable()
{
    clear();
}

void ScoreTable::clear()
{
    for (HighScoreEntry &entry : rows)
        entry.clearLocal();
}

bool ScoreTable::isEmpty() const
{
    for (const HighScoreEntry &entry : rows)
        if (entry.score != 0)
            return false;
    return true;
}

void ScoreTable::load()
{
    readFile();
}

bool ScoreTable::readFile()
{
    clear();
    // Only a regular file is read: a FIFO or device in its place would block or never end.
    if (!DataFileCheck::isRegularFile(ScoreFile))
        return false;
    const int fd = open(ScoreFile, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    std::vector<HighScoreEntry> records;
    // A record cut short keeps the previous record's bytes in the part it lacks.
    unsigned char record[RecordSize] = {};
    for (;;) {
        size_t got = 0;
        while (got < RecordSize) {
            const ssize_t done = read(fd, record + got, RecordSize - got);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                break;
            got += static_cast<size_t>(done);
        }
        if (got == 0)
            break;
        HighScoreEntry entry;
        decodeRecord(record, entry);
        records.push_back(entry);
        if (got < RecordSize)
            break;
    }
    close(fd);
    // The empty rows compete too: a record below them (a negative score) takes no place.
    records.resize(records.size() + Rows);
    for (size_t i = records.size() - Rows; i < records.size(); ++i)
        records[i].clearLocal();
    // Best first; equal scores keep the file's order, so a row saved later stays below its equals.
    std::stable_sort(records.begin(), records.end(),
                     [](const HighScoreEntry &a, const HighScoreEntry &b) { return a.score > b.score; });
    for (int i = 0; i < Rows; ++i)
        rows[i] = records[i];
    return true;
}

int ScoreTable::rankOf(int score) const
{
    for (int i = 0; i < Rows; ++i)
        if (score > rows[i].score)
            return i;
    return -1;
}

bool ScoreTable::save(const char *name, int score, int level)
{
    lastError.clear();
    DirectoryLock lock;
    if (!lock.held()) {
        lastError = std::strerror(errno);
        readFile();
        return false;
    }
    removeLeftoverTemporaries();
    // Another game may have saved since this one loaded: merge with the file as it is now.
    readFile();
    if (rankOf(score) < 0)
        return false;
    HighScoreEntry added;
    added.clearLocal();
    HighScoreEntry::copyText(added.name, HighScoreEntry::NameSize, name ? name : "", HighScoreEntry::NameSize);
    added.score = score;
    added.version = AddedRowVersion;
    added.level = level;
    if (!writeFile(added)) {
        lastError = std::strerror(errno);
        readFile();
        return false;
    }
    fsync(lock.descriptor());
    readFile();
    return true;
}

bool ScoreTable::writeFile(const HighScoreEntry &added)
{
    char tempName[32];
    std::snprintf(tempName, sizeof(tempName), "%s", ScoreFileTemplate);
    const int fd = mkstemp(tempName);
    if (fd < 0)
        return false;
    // Every row goes back as it was read; the new one follows the first row it beats, as the
    // format has always had it.
    std::vector<unsigned char> bytes;
    unsigned char record[RecordSize];
    bool written = false;
    for (const HighScoreEntry &entry : rows) {
        encodeRecord(record, entry);
        bytes.insert(bytes.end(), record, record + RecordSize);
        if (!written && added.score > entry.score) {
            encodeRecord(record, added);
            bytes.insert(bytes.end(), record, record + RecordSize);
            written = true;
        }
    }
    bool ok = fchmod(fd, 0644) == 0 && writeAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && rename(tempName, ScoreFile) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        unlink(tempName);
        errno = savedErrno;
    }
    return ok;
}
