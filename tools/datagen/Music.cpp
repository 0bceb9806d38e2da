/*
 * Turns a text score into a looping stereo Ogg Vorbis file. loadScore reads sections of chords,
 * their playing order and the voices; renderScore lays the sections out as bars and lets each
 * voice add its notes to a shared Mix through the instrument functions. Reverb is then added, the
 * ringing end is folded onto the start, the level is set and encodeOgg writes the result. One
 * random generator, seeded from the score, serves all voices in order, so moving or adding a note
 * changes the velocities and noise of those after it. Songs share no mutable state here, which
 * lets them render on separate threads.
 */
#include "Music.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
#include <vorbis/vorbisenc.h>

#include "Synth.h"

namespace music
{
namespace
{

using namespace synth;

// The defaults form a major seventh chord, but parseChord overwrites every tone. The octave comes
// last, after the ninth, and chordTone relies on that order.
struct Chord {
    int root = 0;                         // MIDI pitch class 0..11
    int tones[6] = {0, 4, 7, 11, 14, 12}; // semitones above the root for 1, 3, 5, 7, 9, 8
};

// One voice line of the score. The text stays unparsed until renderScore knows from the instrument
// whether it is a melody or a step pattern.
struct Voice {
    std::string instrument;
    std::vector<std::string> sections; // "*" = all
    std::string pattern;               // steps, 16 per bar (melody: tokens per eighth)
};

// Each chord in a section lasts one bar. The form lists section names in playing order and may
// repeat them; output is a file name inside the music directory.
struct Score {
    std::string title, output;
    double tempo = 120;
    double swing = 0;
    uint64_t seed = 1;
    std::map<std::string, std::vector<Chord>> sections;
    std::vector<std::string> form;
    std::vector<Voice> voices;
};

// Reads a letter and an optional # or b, and moves i past them so the caller can go on with the
// rest. The letter must be a to g, as it indexes the table. Adding 12 keeps cb from going
// negative: (0 - 1 + 12) % 12 = 11.
int pitchClass(const std::string &s, size_t &i)
{
    static const int base[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    int pc = base[std::tolower(s[i]) - 'a'];
    ++i;
    if (i < s.size() && s[i] == '#')
        ++pc, ++i;
    else if (i < s.size() && s[i] == 'b')
        --pc, ++i;
    return (pc + 12) % 12;
}

// Splits a symbol such as F#m7 into root 6 and quality m7. A quality that no branch matches leaves
// a plain major triad.
bool parseChord(const std::string &s, Chord &c)
{
    if (s.empty() || std::tolower(s[0]) < 'a' || std::tolower(s[0]) > 'g')
        return false;
    size_t i = 0;
    c.root = pitchClass(s, i);
    std::string q = s.substr(i);
    int third = 4, fifth = 7, seventh = 10, ninth = 14;
    bool hasSeventh = false;
    // Longer names are tested before their prefixes: m7b5 before m7, and maj7, m7 and m6 before m.
    // Otherwise Cmaj7 would be read as minor.
    if (q.rfind("maj7", 0) == 0) {
        seventh = 11;
        hasSeventh = true;
    } else if (q.rfind("m7b5", 0) == 0) {
        third = 3, fifth = 6, seventh = 10, hasSeventh = true;
    } else if (q.rfind("m7", 0) == 0) {
        third = 3, hasSeventh = true;
    } else if (q.rfind("m6", 0) == 0) {
        third = 3, seventh = 9, hasSeventh = true;
    } else if (q.rfind("m", 0) == 0) {
        third = 3;
    } else if (q.rfind("dim", 0) == 0) {
        third = 3, fifth = 6, seventh = 9, hasSeventh = true;
    } else if (q.rfind("sus4", 0) == 0) {
        third = 5;
    } else if (q.rfind("sus2", 0) == 0) {
        third = 2;
    } else if (q.rfind("7", 0) == 0) {
        hasSeventh = true;
    } else if (q.rfind("6", 0) == 0) {
        seventh = 9, hasSeventh = true;
    }
    // Searched anywhere in the quality, so it combines with a minor or suspended third. The added
    // ninth takes the slot of the seventh, which the four-note chords of keys and pad play.
    if (q.find("add9") != std::string::npos)
        seventh = 14, hasSeventh = true;
    c.tones[0] = 0;
    c.tones[1] = third;
    c.tones[2] = fifth;
    // Without a seventh the slot holds the octave, so a pattern digit 7 still fits a plain triad.
    c.tones[3] = hasSeventh ? seventh : 12;
    c.tones[4] = ninth;
    c.tones[5] = 12;
    return true;
}

std::vector<std::string> words(const std::string &s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Reads in two passes: physical lines are first joined into logical ones, then each is handled by
// its first word. False means the file did not open, a chord was bad, or the form or the sections
// are absent.
bool loadScore(const std::string &path, Score &score)
{
    std::ifstream in(path);
    if (!in)
        return false;
    // Logical lines: a line that starts with blanks continues the one before it.
    std::vector<std::string> logical;
    std::string raw;
    while (std::getline(in, raw)) {
        // A # right after a letter is a sharp, as in f#4, and does not start a comment.
        size_t hash = raw.find('#');
        if (hash != std::string::npos && !(hash > 0 && std::isalpha(static_cast<unsigned char>(raw[hash - 1]))))
            raw = raw.substr(0, hash);
        if (words(raw).empty())
            continue;
        if (std::isspace(static_cast<unsigned char>(raw[0])) && !logical.empty())
            logical.back() += " " + raw;
        else
            logical.push_back(raw);
    }
    for (std::string line : logical) {
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        size_t colon = line.find(':');
        std::string head = colon == std::string::npos ? line : line.substr(0, colon);
        std::string body = colon == std::string::npos ? "" : line.substr(colon + 1);
        std::vector<std::string> hw = words(head);
        const std::string &key = hw[0];
        if (key == "title" || key == "output") {
            // Taken from the whole line and not from head, so a title may contain a colon.
            std::string value = line.substr(line.find(key) + key.size());
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find_last_not_of(" \t\r") + 1);
            (key == "title" ? score.title : score.output) = value;
        } else if (key == "tempo") {
            score.tempo = std::stod(hw.at(1));
        } else if (key == "swing") {
            score.swing = std::stod(hw.at(1));
        } else if (key == "seed") {
            score.seed = std::stoull(hw.at(1));
        } else if (key == "section") {
            std::vector<Chord> chords;
            for (const std::string &c : words(body)) {
                if (c == "|")
                    continue;
                Chord ch;
                if (!parseChord(c, ch)) {
                    std::fprintf(stderr, "datagen: %s: bad chord '%s'\n", path.c_str(), c.c_str());
                    return false;
                }
                chords.push_back(ch);
            }
            score.sections[hw.at(1)] = chords;
        } else if (key == "form") {
            score.form = words(body);
        } else {
            // Any other first word names an instrument. Words after it, up to the colon, are
            // comma-separated section lists: "bass A,B: ..." plays in A and B.
            Voice v;
            v.instrument = key;
            for (size_t i = 1; i < hw.size(); ++i) {
                std::string list = hw[i];
                size_t start = 0;
                while (start <= list.size()) {
                    size_t comma = list.find(',', start);
                    std::string part =
                        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                    if (!part.empty())
                        v.sections.push_back(part);
                    if (comma == std::string::npos)
                        break;
                    start = comma + 1;
                }
            }
            if (v.sections.empty())
                v.sections.push_back("*");
            v.pattern = body;
            score.voices.push_back(v);
        }
    }
    return !score.form.empty() && !score.sections.empty();
}

// A stereo render target.
struct Mix {
    // The sends collect what goes to the reverb, apart from the dry signal, so one reverb pass can
    // serve all notes.
    std::vector<double> left, right, sendL, sendR;
    explicit Mix(size_t frames) : left(frames, 0.0), right(frames, 0.0), sendL(frames, 0.0), sendR(frames, 0.0) {}
    void put(size_t i, double v, double pan, double send)
    {
        // Notes may ring past the end of the buffer; those frames are dropped, so the instruments
        // need no length check.
        if (i >= left.size())
            return;
        // Pan runs from -1 (left) to 1 (right) with constant power: the squares of l and r add up
        // to 1, and the centre gives about 0.707 on each side.
        double l = std::cos((pan + 1) * Pi / 4), r = std::sin((pan + 1) * Pi / 4);
        left[i] += v * l;
        right[i] += v * r;
        sendL[i] += v * l * send;
        sendR[i] += v * r * send;
    }
};

// Instruments: each renders one note into the mix.
void drum(Mix &m, size_t at, char kind, double vel, Rng &rng)
{
    // Upper case marks an accent, played at full gain instead of 0.7.
    bool accent = std::isupper(static_cast<unsigned char>(kind));
    kind = char(std::tolower(static_cast<unsigned char>(kind)));
    double gain = vel * (accent ? 1.0 : 0.7);
    Svf f;
    double phase = 0;
    switch (kind) {
    case 'k':
        for (size_t i = 0; i < size_t(0.45 * Rate); ++i) {
            double t = double(i) / Rate;
            // The pitch falls from 156 Hz towards 46 Hz. Because it changes, the phase is summed
            // per frame; computing it from t * fr would bend the sweep.
            double fr = 46 + 110 * std::exp(-t / 0.035);
            phase += fr / Rate;
            double v =
                std::sin(2 * Pi * phase) * expDecay(t, 0.16) + 0.3 * std::sin(2 * Pi * 1200 * t) * expDecay(t, 0.004);
            m.put(at + i, v * gain * 0.9, 0, 0.05);
        }
        break;
    case 's':
        for (size_t i = 0; i < size_t(0.3 * Rate); ++i) {
            double t = double(i) / Rate;
            double n = f.run(rng.range(-1, 1), 3800, 0.8);
            double v =
                (f.band * 0.8 + n * 0.4) * expDecay(t, 0.09) + std::sin(2 * Pi * 185 * t) * expDecay(t, 0.045) * 0.7;
            m.put(at + i, v * gain * 0.55, 0.08, 0.25);
        }
        break;
    case 'c':
        for (size_t i = 0; i < size_t(0.25 * Rate); ++i) {
            double t = double(i) / Rate;
            double env = 0;
            // Three noise bursts 11 ms apart sound like several hands; the last one fades more
            // slowly and forms the tail.
            for (int k = 0; k < 3; ++k)
                if (t >= k * 0.011)
                    env = std::max(env, expDecay(t - k * 0.011, k == 2 ? 0.07 : 0.008));
            f.run(rng.range(-1, 1), 1300, 2.0);
            m.put(at + i, f.band * env * gain * 0.9, -0.1, 0.35);
        }
        break;
    case 'h':
    case 'o':
    case 'x': {
        double decay = kind == 'o' ? 0.16 : (kind == 'x' ? 0.04 : 0.025);
        double cutoff = kind == 'x' ? 4200 : 6000;
        double pan = kind == 'x' ? -0.35 : 0.3;
        // Six decay times are enough for the sound to fade out: 0.15 s for h and 0.96 s for o.
        for (size_t i = 0; i < size_t((decay * 6) * Rate); ++i) {
            double t = double(i) / Rate;
            f.run(rng.range(-1, 1), cutoff, 0.7);
            m.put(at + i, f.high * expDecay(t, decay) * gain * (kind == 'x' ? 0.1 : 0.17), pan, 0.1);
        }
        break;
    }
    case 'r':
        for (size_t i = 0; i < size_t(0.05 * Rate); ++i) {
            double t = double(i) / Rate;
            m.put(at + i, std::sin(2 * Pi * 1700 * t) * expDecay(t, 0.008) * gain * 0.35, -0.2, 0.2);
        }
        break;
    default:
        break;
    }
}

void bassNote(Mix &m, size_t at, double length, int midi, double vel)
{
    double f = noteFrequency(midi);
    Svf lp;
    double p1 = 0, p2 = 0;
    // The extra 0.08 s leaves room for the release after the held length. The other held
    // instruments add their own margin in the same way.
    size_t n = size_t((length + 0.08) * Rate);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / Rate;
        double env = adsr(t, length, 0.004, 0.12, 0.75, 0.06);
        // The filter opens at the attack and closes quickly, and harder notes open it further.
        double cutoff = 220 + 900 * expDecay(t, 0.08) * vel;
        double dt = f / Rate;
        p1 += dt;
        // The second phase runs at half speed, which adds a sine one octave below the note.
        p2 += dt * 0.5;
        double osc = saw(p1, dt) * 0.6 + std::sin(2 * Pi * p2) * 0.5 + std::sin(2 * Pi * p1) * 0.4;
        m.put(at + i, lp.run(osc, cutoff, 1.1) * env * vel * 0.55, 0, 0.02);
    }
}

// Frequency modulation with the modulator an octave above the note. There is no length: a bell
// rings for five decay times, 2.25 s by default, whatever the score holds.
void bellNote(Mix &m, size_t at, int midi, double vel, double pan, double decay = 0.45)
{
    double f = noteFrequency(midi);
    double pc = 0, pm = 0;
    size_t n = size_t(decay * 5 * Rate);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / Rate;
        double env = expDecay(t, decay) * std::min(1.0, t / 0.002);
        // The modulation fades faster than the volume, so the strike is bright and the ringing end
        // is close to a pure sine.
        double mod = std::sin(2 * Pi * pm) * 1.3 * expDecay(t, decay * 0.4);
        double v = std::sin(2 * Pi * pc + mod) * env;
        pc += f / Rate;
        pm += f * 2.0 / Rate;
        m.put(at + i, v * vel * 0.2, pan, 0.45);
    }
}

void keysChord(Mix &m, size_t at, double length, const std::vector<int> &notes, double vel)
{
    for (size_t k = 0; k < notes.size(); ++k) {
        double f = noteFrequency(notes[k]);
        // Spreads the notes evenly: four of them sit at -0.3, -0.1, 0.1 and 0.3. A single note is
        // placed in the centre, which also avoids dividing by zero.
        double pan = -0.3 + 0.6 * (notes.size() > 1 ? double(k) / (notes.size() - 1) : 0.5);
        size_t n = size_t((length + 0.4) * Rate);
        double pc = 0, pm = 0;
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / Rate;
            double env = adsr(t, length, 0.003, 0.6, 0.35, 0.35) * expDecay(t, 2.5);
            double mod = std::sin(2 * Pi * pm) * (0.9 * expDecay(t, 0.25) + 0.15);
            double v = std::sin(2 * Pi * pc + mod) * env;
            pc += f / Rate;
            pm += f / Rate;
            m.put(at + i, v * vel * 0.085, pan, 0.4);
        }
    }
}

void padChord(Mix &m, size_t at, double length, const std::vector<int> &notes, double vel)
{
    for (size_t k = 0; k < notes.size(); ++k) {
        double f = noteFrequency(notes[k]);
        size_t n = size_t((length + 0.8) * Rate);
        // Different starting phases keep the three detuned saws, and the notes of the chord, from
        // lining up at the start.
        double ph[3] = {0.1 * k, 0.33 + 0.1 * k, 0.66};
        const double detune[3] = {-0.006, 0.0, 0.0065};
        Svf lp;
        double pan = (k % 2 ? 0.45 : -0.45);
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / Rate;
            double env = adsr(t, length, 0.5, 0.4, 0.8, 0.8);
            double v = 0;
            for (int j = 0; j < 3; ++j) {
                double dt = f * (1 + detune[j]) / Rate;
                ph[j] += dt;
                v += saw(ph[j], dt);
            }
            // The slow sweep between 400 and 1400 follows song time, not note time, so all pad
            // notes move together and a new chord does not restart it.
            double cutoff = 900 + 500 * std::sin(2 * Pi * 0.15 * (double(at + i) / Rate));
            m.put(at + i, lp.run(v, cutoff, 0.7) * env * vel * 0.045, pan, 0.7);
        }
    }
}

// Fades the vibrato in over a quarter of a second, so short notes stay almost steady.
double smoothVib(double t)
{
    return std::min(1.0, t / 0.25);
}

void leadNote(Mix &m, size_t at, double length, int midi, double vel)
{
    double f = noteFrequency(midi);
    size_t n = size_t((length + 0.25) * Rate);
    double phase = 0;
    Svf lp;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / Rate;
        double vib = 1 + 0.004 * std::sin(2 * Pi * 5.2 * t) * smoothVib(t);
        double dt = f * vib / Rate;
        phase += dt;
        double env = adsr(t, length, 0.012, 0.2, 0.7, 0.2);
        double osc = triangle(phase) * 0.7 + square(phase, dt, 0.3) * 0.25;
        m.put(at + i, lp.run(osc, 2600, 0.8) * env * vel * 0.22, 0.12, 0.5);
    }
}

// Parses a melody: tokens at eighth-note steps, note names such as e5, f#4, bb3; "-" holds the
// previous note, "." rests, "|" is ignored.
struct MelodyNote {
    // Step and length count eighths from the start of the melody; "e5 - . g5" gives {0, 2, 76} and
    // {3, 1, 79}.
    int step, length, midi;
};

std::vector<MelodyNote> parseMelody(const std::string &text)
{
    std::vector<MelodyNote> notes;
    int step = 0;
    for (const std::string &tok : words(text)) {
        if (tok == "|")
            continue;
        if (tok == "-") {
            // A hold only extends a note that ends exactly here. After a rest it just passes the
            // time.
            if (!notes.empty() && notes.back().step + notes.back().length == step)
                notes.back().length += 1;
            ++step;
            continue;
        }
        if (tok == ".") {
            ++step;
            continue;
        }
        size_t i = 0;
        int pc = pitchClass(tok, i);
        int octave = i < tok.size() ? std::atoi(tok.c_str() + i) : 4;
        // Octaves follow the convention in which c4 is MIDI note 60, so bb3 is 12 * 4 + 10 = 58.
        notes.push_back({step, 1, 12 * (octave + 1) + pc});
        ++step;
    }
    return notes;
}

bool covers(const Voice &v, const std::string &section)
{
    for (const std::string &s : v.sections)
        if (s == "*" || s == section)
            return true;
    return false;
}

// Maps a pattern digit to a tone of the current chord, so one pattern fits every chord. Characters
// other than the listed digits play the root.
int chordTone(const Chord &c, char digit, int baseOctaveMidi)
{
    int idx;
    switch (digit) {
    case '1':
        idx = 0;
        break;
    case '3':
        idx = 1;
        break;
    case '5':
        idx = 2;
        break;
    case '7':
        idx = 3;
        break;
    case '9':
        idx = 4;
        break;
    case '8':
        idx = 5;
        break;
    default:
        idx = 0;
        break;
    }
    return baseOctaveMidi + c.root + c.tones[idx];
}

// Pattern text without blanks or bar lines: one character per sixteenth.
std::string steps(const std::string &pattern)
{
    std::string out;
    for (char c : pattern)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '|')
            out += c;
    return out;
}

// Both channels must have the same length, since only left is measured.
bool encodeOgg(const std::string &path, const std::vector<float> &left, const std::vector<float> &right,
               const std::string &title)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, Rate, 0.3f) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", title.c_str());
    vorbis_comment_add_tag(&vc, "ARTIST", "Vividura data generator");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x56495644); // fixed serial number: identical files on every run
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    ogg_packet header, comments, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    // Flushing forces the headers out, so that audio data begins on a fresh page as Ogg Vorbis
    // requires.
    while (ogg_stream_flush(&os, &og)) {
        std::fwrite(og.header, 1, size_t(og.header_len), out);
        std::fwrite(og.body, 1, size_t(og.body_len), out);
    }
    const size_t chunk = 4096;
    size_t pos = 0;
    bool eos = false;
    while (!eos) {
        // 10000 frames go in as 4096, 4096 and 1808; the next round finds 0 left, and writing 0
        // frames tells the encoder that the stream ends.
        size_t n = std::min(chunk, left.size() - pos);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float **buf = vorbis_analysis_buffer(&vd, int(n));
            std::copy(left.begin() + long(pos), left.begin() + long(pos + n), buf[0]);
            std::copy(right.begin() + long(pos), right.begin() + long(pos + n), buf[1]);
            vorbis_analysis_wrote(&vd, int(n));
            pos += n;
        }
        // The encoder buffers its input, so one chunk may yield no block or several. Each must be
        // drained to packets and then to pages before more is fed in.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    std::fwrite(og.header, 1, size_t(og.header_len), out);
                    std::fwrite(og.body, 1, size_t(og.body_len), out);
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
        // Ends the loop after the closing round, even if no page marked as last came out of it.
        if (n == 0)
            eos = eos || true;
    }
    while (ogg_stream_flush(&os, &og)) {
        std::fwrite(og.header, 1, size_t(og.header_len), out);
        std::fwrite(og.body, 1, size_t(og.body_len), out);
    }
    // Cleared in reverse order of setup, because the encoder state refers to vi.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return std::fclose(out) == 0;
}

} // namespace

// info may be null; otherwise it is filled in before encoding starts.
bool renderScore(const std::string &scorePath, const std::string &musicDir, SongInfo *info)
{
    Score score;
    if (!loadScore(scorePath, score)) {
        std::fprintf(stderr, "datagen: cannot read score %s\n", scorePath.c_str());
        return false;
    }
    const double beat = 60.0 / score.tempo;
    const double sixteenth = beat / 4;
    // Bars of the whole song in order, each with its section and chord.
    struct Bar {
        std::string section;
        Chord chord;
        int indexInSection;
    };
    std::vector<Bar> bars;
    for (const std::string &name : score.form) {
        auto it = score.sections.find(name);
        if (it == score.sections.end()) {
            std::fprintf(stderr, "datagen: %s: unknown section %s\n", scorePath.c_str(), name.c_str());
            return false;
        }
        for (size_t i = 0; i < it->second.size(); ++i)
            bars.push_back({name, it->second[i], int(i)});
    }
    const double loopSeconds = bars.size() * 4 * beat;
    // At tempo 120 a beat lasts 0.5 s and a bar 2 s, so 16 bars loop after 32 s.
    const size_t loopFrames = size_t(std::llround(loopSeconds * Rate));
    // Four extra seconds catch the notes and reverb that ring past the loop end.
    const size_t tail = size_t(4 * Rate);
    Mix mix(loopFrames + tail);
    Rng rng(score.seed);

    // Each time is computed from the bar number, so rounding does not add up over the song. Odd
    // sixteenths are delayed by the swing share: at tempo 120 with swing 0.2, step 1 falls at
    // 0.125 + 0.025 = 0.15 s.
    auto frameAt = [&](size_t bar, int step) {
        double t = (bar * 16 + step) * sixteenth;
        if (step % 2 == 1)
            t += score.swing * sixteenth;
        return size_t(std::llround(t * Rate));
    };

    for (const Voice &v : score.voices) {
        std::string pat = steps(v.pattern);
        if (v.instrument == "melody" || v.instrument == "bells") {
            // Melodies run over the whole section, restarting at its first bar.
            std::vector<MelodyNote> notes = parseMelody(v.pattern);
            for (size_t b = 0; b < bars.size(); ++b) {
                if (!covers(v, bars[b].section) || bars[b].indexInSection != 0)
                    continue;
                for (const MelodyNote &n : notes) {
                    // Eight eighths make a bar, so step 11 lands in the next bar on its eighth 3,
                    // which is sixteenth 6. Notes past the song or in a bar of another section are
                    // dropped.
                    size_t barIndex = b + size_t(n.step / 8);
                    if (barIndex >= bars.size() || bars[barIndex].section != bars[b].section)
                        continue;
                    size_t at = frameAt(barIndex, (n.step % 8) * 2);
                    double vel = 0.8 + 0.2 * rng.uniform();
                    if (v.instrument == "melody")
                        leadNote(mix, at, n.length * 2 * sixteenth * 0.92, n.midi, vel);
                    else
                        bellNote(mix, at, n.midi, vel * 1.2, 0.25, 0.6);
                }
            }
            continue;
        }
        if (pat.empty())
            continue;
        for (size_t b = 0; b < bars.size(); ++b) {
            if (!covers(v, bars[b].section))
                continue;
            const Chord &chord = bars[b].chord;
            for (int s = 0; s < 16; ++s) {
                // Short patterns repeat and long ones run on over several bars: with 32 steps the
                // second bar of a section plays steps 16 to 31. Each section starts again at step
                // 0.
                char c = pat[size_t((bars[b].indexInSection * 16 + s) % int(pat.size()))];
                if (c == '.' || c == '-')
                    continue;
                // Length: this step plus following holds.
                int len = 1;
                // Holds may cross the bar line, and the note keeps the chord it started on. The
                // limit of 16 keeps it to one bar's length.
                while (len < 16 && pat[size_t((bars[b].indexInSection * 16 + s + len) % int(pat.size()))] == '-')
                    ++len;
                double seconds = len * sixteenth;
                size_t at = frameAt(b, s);
                // Drawn before the instrument is chosen, so every struck step uses one random
                // number here; noise drums draw more.
                double vel = 0.85 + 0.15 * rng.uniform();
                if (v.instrument == "drums") {
                    drum(mix, at, c, vel, rng);
                } else if (v.instrument == "bass") {
                    // High roots drop an octave, which keeps bass roots between 32 and 43: G gives
                    // 36 + 7 = 43, while A gives 24 + 9 = 33. The arp, keys and pad do the same
                    // from roots above 6.
                    bassNote(mix, at, seconds * 0.9, chordTone(chord, c, 36 - (chord.root > 7 ? 12 : 0)), vel);
                } else if (v.instrument == "arp") {
                    double pan = (s % 4 < 2) ? -0.5 : 0.5;
                    bellNote(mix, at, chordTone(chord, c, 72 - (chord.root > 6 ? 12 : 0)), vel, pan);
                } else if (v.instrument == "keys" || v.instrument == "pad") {
                    // For keys and pad the pattern character only marks when the chord is struck;
                    // the first four chord tones always sound together.
                    int base = 60 - (chord.root > 6 ? 12 : 0);
                    std::vector<int> notes = {base + chord.root + chord.tones[0], base + chord.root + chord.tones[1],
                                              base + chord.root + chord.tones[2], base + chord.root + chord.tones[3]};
                    if (v.instrument == "keys")
                        keysChord(mix, at, seconds * 0.9, notes, vel);
                    else
                        padChord(mix, at, seconds, notes, vel);
                }
            }
        }
    }

    // Reverb over the sends, then the tail folded onto the start so the loop is seamless.
    Reverb reverb;
    // Runs through the tail as well, so the echoes of the last bar are there to be folded back.
    for (size_t i = 0; i < mix.left.size(); ++i) {
        double l, r;
        reverb.process(mix.sendL[i], mix.sendR[i], l, r);
        mix.left[i] += l * 0.9;
        mix.right[i] += r * 0.9;
    }
    std::vector<double> L(mix.left.begin(), mix.left.begin() + long(loopFrames));
    std::vector<double> R(mix.right.begin(), mix.right.begin() + long(loopFrames));
    // The modulo lets the tail wrap more than once when the loop is shorter than four seconds.
    for (size_t i = 0; i < tail; ++i) {
        L[i % loopFrames] += mix.left[loopFrames + i];
        R[i % loopFrames] += mix.right[loopFrames + i];
    }
    // DC removal, gentle limiting and normalisation to -1.5 dB.
    double meanL = 0, meanR = 0;
    for (size_t i = 0; i < loopFrames; ++i)
        meanL += L[i], meanR += R[i];
    meanL /= double(loopFrames);
    meanR /= double(loopFrames);
    double peak = 0;
    // The offset has to go before tanh, or the two halves of the wave would be limited unevenly.
    // The peak is measured after it, since tanh changes the levels.
    for (size_t i = 0; i < loopFrames; ++i) {
        L[i] = std::tanh((L[i] - meanL) * 1.1);
        R[i] = std::tanh((R[i] - meanR) * 1.1);
        peak = std::max(peak, std::max(std::fabs(L[i]), std::fabs(R[i])));
    }
    // One gain for both channels keeps the stereo balance. A silent song keeps gain 1 and avoids a
    // division by zero.
    double gain = peak > 0 ? 0.84 / peak : 1;
    std::vector<float> fl(loopFrames), fr(loopFrames);
    for (size_t i = 0; i < loopFrames; ++i) {
        fl[i] = float(L[i] * gain);
        fr[i] = float(R[i] * gain);
    }
    if (info) {
        info->title = score.title;
        info->output = score.output;
        info->seconds = loopSeconds;
    }
    if (!encodeOgg(musicDir + "/" + score.output, fl, fr, score.title)) {
        std::fprintf(stderr, "datagen: cannot encode %s\n", score.output.c_str());
        return false;
    }
    return true;
}

} // namespace music
