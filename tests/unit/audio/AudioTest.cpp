/*
 * Starts a private X server and a silent ALSA setup once for the whole run, installs Allegro with
 * timer and sound on top, and takes it all down in reverse at the end. The fixture then only
 * confirms before each test that a sound driver is present. Its helpers work on songs as bytes:
 * they split them into Ogg pages, cut them at page ends, decode them for comparison, and poll a
 * playing stream at a moment when it is sure to refill.
 */
#include "AudioTest.h"

#include <allegro.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "audio/OggStream.h"

namespace
{

// Starts Xvfb on a display it picks itself; returns its pid, or -1.
pid_t startXvfb(std::string &display)
{
    // The server inherits the write end and reports the number of its chosen display through it,
    // followed by a newline.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = ::open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        std::string fd = std::to_string(pipeEnds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        // Reached only if Xvfb could not be run. Unlike exit, _exit skips the exit handlers copied
        // from the parent, Allegro's among them.
        _exit(127);
    }
    ::close(pipeEnds[1]);
    if (pid < 0) {
        ::close(pipeEnds[0]);
        return -1;
    }
    std::string number;
    pollfd wait = {pipeEnds[0], POLLIN, 0};
    char c;
    // The parent's write end is closed by now, so a server that dies makes read return 0 instead
    // of blocking. The 20 seconds apply to each wait, not to the whole number.
    while (::poll(&wait, 1, 20000) > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(pipeEnds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    display = ":" + number;
    return pid;
}

class AudioEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        // The settings, the back buffer and the colour depth the fixture makes, then Allegro again
        // with a system driver that has timers and sound.
        ensureHeadlessAllegro();
        allegro_exit();

        char pattern[] = "/tmp/vividura-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        configDir = pattern;
        const std::string config = configDir + "/asound.conf";
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // ALSA reads it.
        std::ofstream(config) << "pcm.!default { type null }\n";
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);

        std::string display;
        xvfb = startXvfb(display);
        ASSERT_GT(xvfb, 0) << "Xvfb did not start";
        setenv("DISPLAY", display.c_str(), 1);

        ASSERT_EQ(install_allegro(SYSTEM_AUTODETECT, &errno, atexit), 0) << allegro_error;
        set_color_depth(32);
        ASSERT_EQ(install_timer(), 0);
        // Allegro takes the voice reservation into account only if it is made before
        // install_sound.
        reserve_voices(32, -1);
        ASSERT_EQ(install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr), 0) << allegro_error;
        ASSERT_NE(digi_driver->id, DIGI_NONE);
    }

    void TearDown() override
    {
        // Allegro lets go of the display before the server goes.
        allegro_exit();
        // After a failed start the pid is -1, and kill with -1 would signal every process it may
        // reach.
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
        unlink((configDir + "/asound.conf").c_str());
        rmdir(configDir.c_str());
    }

  private:
    pid_t xvfb = -1;
    std::string configDir;
};

::testing::Environment *const audioEnvironment = ::testing::AddGlobalTestEnvironment(new AudioEnvironment);

// Goes from the last byte to the first, shifting as it goes: the bytes 0x44 0xAC give 0xAC, then
// 0xAC44, which is 44100.
uint64_t readLittleEndian(const unsigned char *bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

void AudioTest::SetUp()
{
    HeadlessTest::SetUp();
    ASSERT_TRUE(digi_driver && digi_driver->id != DIGI_NONE) << "sound is not installed";
}

AudioTest::Bytes AudioTest::readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void AudioTest::writeBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A page is a 27-byte header, a table of segment lengths whose size is in byte 26, and the
// segments. With two segments of 255 and 10 bytes it is 27 + 2 + 255 + 10 = 294 bytes long. The
// walk ends at the first incomplete page or foreign bytes, without searching for a later page.
std::vector<AudioTest::OggPage> AudioTest::oggPages(const Bytes &bytes)
{
    std::vector<OggPage> pages;
    size_t offset = 0;
    while (offset + 27 <= bytes.size() && std::memcmp(&bytes[offset], "OggS", 4) == 0) {
        const unsigned char *header = &bytes[offset];
        int segments = header[26];
        if (offset + 27 + segments > bytes.size())
            break;
        size_t length = 27 + segments;
        for (int i = 0; i < segments; ++i)
            length += header[27 + i];
        if (offset + length > bytes.size())
            break;
        pages.push_back({offset, length, static_cast<int64_t>(readLittleEndian(header + 6, 8))});
        offset += length;
    }
    return pages;
}

// Half a second is 22050 frames, and the page that reaches this count is still included, so the
// cut is usually a little longer than asked. A shorter song comes back with all its whole pages.
AudioTest::Bytes AudioTest::songCut(const Bytes &song, double seconds)
{
    const int64_t wanted = static_cast<int64_t>(seconds * SongRate);
    size_t end = 0;
    for (const OggPage &page : oggPages(song)) {
        end = page.offset + page.length;
        if (page.granule >= wanted)
            break;
    }
    return Bytes(song.begin(), song.begin() + static_cast<long>(end));
}

std::vector<uint16_t> AudioTest::decodeAll(const Bytes &song)
{
    std::vector<uint16_t> words;
    std::unique_ptr<OggStream> reader = OggStream::open(song.data(), static_cast<int>(song.size()));
    if (!reader)
        return words;
    char chunk[8192];
    int section = -1;
    long rc;
    while ((rc = ov_read(&reader->decoder, chunk, sizeof(chunk), 0, 2, 0, &section)) != 0) {
        // A hole is a gap in the data that the decoder can go on after; other errors end the loop
        // and keep the words decoded so far.
        if (rc == OV_HOLE)
            continue;
        if (rc < 0)
            break;
        const uint16_t *decoded = reinterpret_cast<const uint16_t *>(chunk);
        words.insert(words.end(), decoded, decoded + rc / 2);
    }
    return words;
}

AudioTest::Bytes AudioTest::generatedSong(const char *name)
{
    Bytes song = readBytes(std::string("data/music/") + name);
    EXPECT_FALSE(song.empty()) << "no generated song " << name;
    return song;
}

int AudioTest::pollRefill(OggStream *song, std::vector<uint16_t> *written)
{
    AUDIOSTREAM *stream = song->stream.load();
    if (!stream)
        return OggStream::poll(song);
    const uint16_t *free = nullptr;
    // Allegro returns null until a buffer needs filling, so this waits up to about ten seconds.
    // The address is kept because the poll fills that same buffer.
    for (int waited = 0; !free && waited < 10000; ++waited) {
        free = static_cast<const uint16_t *>(get_audio_stream_buffer(stream));
        if (!free)
            rest(1);
    }
    EXPECT_NE(free, nullptr) << "the stream never asked for data";
    int result = OggStream::poll(song);
    // After a stop the buffer belongs to nobody any more.
    if (written && free && OggStream::isPlaying(song))
        written->assign(free, free + song->bufferBytes / 2);
    return result;
}
