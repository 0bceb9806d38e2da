// The two songs decode as Ogg Vorbis, stereo at 44.1 kHz, at least a minute long, and loop
// without a click.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <vector>
#include <vorbis/vorbisfile.h>

#include "DataTestSupport.h"
#include "HeadlessTest.h"

namespace
{

// What decode() gathers from one song. Both channel vectors grow by the same amount per block, so
// they stay equally long, and checkSong() can use one index for both.
struct Decoded {
    int channels = 0;
    long rate = 0;
    double seconds = 0;
    std::vector<float> left, right;
};

// False means only that the file could not be opened. A decoding error further on ends the reading
// like the end of the song does, and shows up in checkSong() as fewer samples than the stated
// duration.
bool decode(const std::string &path, Decoded &out)
{
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0)
        return false;
    vorbis_info *vi = ov_info(&vf, -1);
    out.channels = vi->channels;
    out.rate = vi->rate;
    out.seconds = ov_time_total(&vf, -1);
    int section = 0;
    while (true) {
        float **pcm = nullptr;
        // Returns up to 4096 samples per channel, 0 at the end and a negative value on an error.
        // The buffers behind pcm belong to the library and hold only until the next read, so they
        // are copied at once.
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0)
            break;
        out.left.insert(out.left.end(), pcm[0], pcm[0] + n);
        // A mono file has no pcm[1]; its only channel is then used for both sides.
        out.right.insert(out.right.end(), pcm[vi->channels > 1 ? 1 : 0], pcm[vi->channels > 1 ? 1 : 0] + n);
    }
    // Also closes the file that ov_fopen() opened. vi points into vf's data, so it must not be
    // used after this.
    ov_clear(&vf);
    return true;
}

// The loop length the score asks for: bars of the form times four beats at its tempo.
double scoreSeconds(const std::string &scoreFile)
{
    std::ifstream in(std::string(VIVIDURA_SOURCE_DIR) + "/content/music/" + scoreFile);
    std::map<std::string, int> sectionBars;
    std::vector<std::string> form;
    double tempo = 0;
    std::string line;
    // The first word decides what a line is; lines with other first words are skipped. If the file
    // can't be opened, the tempo stays 0 and so does the result, which no song length matches.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "tempo") {
            words >> tempo;
        } else if (key == "section") {
            std::string name, w;
            words >> name >> w; // the colon
            int bars = 0;
            // A word counts as one bar unless it is "|" or starts with "#": "section A : C G | Am
            // F" gives 4.
            while (words >> w)
                bars += (w != "|" && w[0] != '#') ? 1 : 0;
            sectionBars[name] = bars;
        } else if (key == "form") {
            std::string w;
            words >> w; // the colon
            while (words >> w)
                form.push_back(w);
        }
    }
    int bars = 0;
    // Summed only after the whole file is read, so the form may stand before its sections. A
    // section named twice in the form counts twice, an unknown one adds 0.
    for (const std::string &s : form)
        bars += sectionBars[s];
    // For example, 40 bars at tempo 120 last 40 * 4 * 60 / 120 = 80 seconds.
    return tempo > 0 ? bars * 4 * 60.0 / tempo : 0;
}

void checkSong(const char *name, const char *scoreFile)
{
    Decoded d;
    ASSERT_TRUE(decode(dataPath(std::string("music/") + name), d)) << name;
    EXPECT_EQ(d.channels, 2) << name;
    EXPECT_EQ(d.rate, 44100) << name;
    EXPECT_GE(d.seconds, 60.0) << name;
    EXPECT_LE(d.seconds, 150.0) << name;
    EXPECT_NEAR(d.seconds, scoreSeconds(scoreFile), 0.001) << name << ": not the length its score gives";
    // An ASSERT because the loops below index the samples and steps must not stay empty.
    ASSERT_GT(d.left.size(), size_t(44100 * 60)) << name;
    EXPECT_NEAR(double(d.left.size()) / 44100.0, d.seconds, 0.01) << name;
    // Not silent anywhere for long, not clipping.
    double peak = 0, energy = 0;
    for (size_t i = 0; i < d.left.size(); ++i) {
        peak = std::max(peak, double(std::max(std::fabs(d.left[i]), std::fabs(d.right[i]))));
        energy += d.left[i] * d.left[i];
    }
    EXPECT_LT(peak, 1.0) << name;
    EXPECT_GT(std::sqrt(energy / d.left.size()), 0.03) << name;
    // Stops one whole second short of the end: an 80 second song is checked for seconds 0 to 78.
    // The divisor 88200 is 44100 samples times two channels.
    for (size_t second = 0; second + 1 < size_t(d.seconds); ++second) {
        double e = 0;
        for (size_t i = second * 44100; i < (second + 1) * 44100; ++i)
            e += d.left[i] * d.left[i] + d.right[i] * d.right[i];
        EXPECT_GT(std::sqrt(e / 88200), 0.005) << name << " is silent in second " << second;
    }
    // Seamless loop: the step from the last sample to the first is like any other step.
    std::vector<double> steps;
    for (size_t i = 1; i < d.left.size(); i += 7)
        steps.push_back(std::fabs(d.left[i] - d.left[i - 1]));
    std::sort(steps.begin(), steps.end());
    // The step that 99.9 percent of the sampled ones don't exceed, so a few extreme jumps can't
    // raise the limit. With 378000 steps it is the one at index 377622. The left channel's value
    // serves for both sides.
    double typical = steps[steps.size() * 999 / 1000];
    EXPECT_LE(std::fabs(d.left.front() - d.left.back()), typical * 1.5 + 0.01) << name;
    EXPECT_LE(std::fabs(d.right.front() - d.right.back()), typical * 1.5 + 0.01) << name;
}

TEST(SongsTest, PlaySongDecodesAndLoops)
{
    checkSong("Right On!.ogg", "right_on.score");
}

TEST(SongsTest, MenuSongDecodesAndLoops)
{
    checkSong("FlonketMe.ogg", "flonketme.score");
}

} // namespace
