// The two songs decode as Ogg Vorbis, stereo at 44.1 kHz, at least three minutes long at the
// length their scores give, loop without a click, and are mastered to one loudness (measured with
// libebur128, the EBU R 128 meter).
#include <algorithm>
#include <cmath>
#include <ebur128.h>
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

struct Loudness {
    double integrated = -HUGE_VAL; // LUFS
    double truePeak = HUGE_VAL;    // dBTP, the louder channel
};

Loudness measure(const Decoded &d)
{
    Loudness result;
    ebur128_state *meter = ebur128_init(2, 44100, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!meter)
        return result;
    std::vector<float> frames(2 * d.left.size());
    for (size_t i = 0; i < d.left.size(); ++i) {
        frames[2 * i] = d.left[i];
        frames[2 * i + 1] = d.right[i];
    }
    ebur128_add_frames_float(meter, frames.data(), d.left.size());
    ebur128_loudness_global(meter, &result.integrated);
    double peak = 0, channelPeak = 0;
    for (unsigned channel = 0; channel < 2; ++channel)
        if (ebur128_true_peak(meter, channel, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max(peak, channelPeak);
    result.truePeak = 20 * std::log10(peak);
    ebur128_destroy(&meter);
    return result;
}

// The step from one sample to the next, and the change of that step (which a click at a joint
// shows even where the wave happens to pass the same value).
double stepAt(const std::vector<float> &s, size_t i)
{
    return std::fabs(s[i % s.size()] - s[(i + s.size() - 1) % s.size()]);
}

double bendAt(const std::vector<float> &s, size_t i)
{
    const size_t n = s.size();
    return std::fabs(s[(i + 1) % n] - 2 * s[i % n] + s[(i + n - 1) % n]);
}

// The 99.9th percentile of a measure over the song: what the music itself does often.
double usual(const std::vector<float> &s, double (*measureAt)(const std::vector<float> &, size_t))
{
    std::vector<double> values;
    for (size_t i = 1; i + 1 < s.size(); i += 7)
        values.push_back(measureAt(s, i));
    std::sort(values.begin(), values.end());
    return values[values.size() * 999 / 1000];
}

// How far the level of 10 ms of sound after position i falls below the 10 ms before it, in dB.
double levelDrop(const std::vector<float> &s, size_t i)
{
    const size_t n = s.size(), window = 441;
    double before = 1e-12, after = 1e-12;
    for (size_t k = 0; k < window; ++k) {
        before += s[(i + n - window + k) % n] * s[(i + n - window + k) % n];
        after += s[(i + k) % n] * s[(i + k) % n];
    }
    return std::max(0.0, 10 * std::log10(before / after));
}

void checkSong(const char *name, const char *scoreFile)
{
    Decoded d;
    ASSERT_TRUE(decode(dataPath(std::string("music/") + name), d)) << name;
    EXPECT_EQ(d.channels, 2) << name;
    EXPECT_EQ(d.rate, 44100) << name;
    EXPECT_GE(d.seconds, 180.0) << name << ": shorter than three minutes";
    EXPECT_LE(d.seconds, 300.0) << name;
    EXPECT_NEAR(d.seconds, scoreSeconds(scoreFile), 0.001) << name << ": not the length its score gives";
    ASSERT_GT(d.left.size(), size_t(44100 * 60)) << name;
    EXPECT_NEAR(double(d.left.size()) / 44100.0, d.seconds, 0.01) << name;
    // Not silent anywhere for long, not clipping.
    double peak = 0;
    for (size_t i = 0; i < d.left.size(); ++i)
        peak = std::max(peak, double(std::max(std::fabs(d.left[i]), std::fabs(d.right[i]))));
    EXPECT_LT(peak, 1.0) << name;
    for (size_t second = 0; second + 1 < size_t(d.seconds); ++second) {
        double e = 0;
        for (size_t i = second * 44100; i < (second + 1) * 44100; ++i)
            e += d.left[i] * d.left[i] + d.right[i] * d.right[i];
        EXPECT_GT(std::sqrt(e / 88200), 0.005) << name << " is silent in second " << second;
    }

    // Mastered: both songs at one integrated loudness, true peaks clear of full scale.
    const Loudness loudness = measure(d);
    EXPECT_NEAR(loudness.integrated, -16.0, 1.0) << name << ": integrated loudness in LUFS";
    EXPECT_LT(loudness.truePeak, -1.0) << name << ": true peak in dBTP";

    // The end of the song flows into its start: the sound that rings on at the end (the reverb,
    // the releases) is there at the start, so the level does not fall there more than the music's
    // own does from one 10 ms to the next. (A rise is a note starting, as at any downbeat.)
    for (const std::vector<float> *channel : {&d.left, &d.right}) {
        std::vector<double> drops;
        for (size_t i = 441; i + 441 < channel->size(); i += 2000)
            drops.push_back(levelDrop(*channel, i));
        std::sort(drops.begin(), drops.end());
        EXPECT_LE(levelDrop(*channel, 0), drops[drops.size() * 99 / 100]) << name << ": a gap at the loop point";
    }

    // Seamless loop: around the joint of the last sample and the first, neither the step between
    // samples nor its change is larger than the music's own.
    for (const std::vector<float> *channel : {&d.left, &d.right}) {
        const double step = usual(*channel, stepAt), bend = usual(*channel, bendAt);
        const size_t n = channel->size();
        for (size_t i = n - 2; i <= n + 2; ++i) {
            EXPECT_LE(stepAt(*channel, i), step) << name << ": a jump at the loop point";
            EXPECT_LE(bendAt(*channel, i), bend) << name << ": a click at the loop point";
        }
    }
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
