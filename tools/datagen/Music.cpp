#include "Music.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <ebur128.h>
#include <fluidsynth.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>
#include <vorbis/vorbisenc.h>

#include "Rng.h"

namespace music
{
namespace
{

const int Rate = 44100;
const int DrumChannel = 9;
// Room after the last bar for releases and the reverb to die away; folded onto the start.
const double TailSeconds = 6.0;
// Mastering: every song at one integrated loudness, true peaks kept clear of full scale (the
// limiter works on sample peaks; the encoder adds a little on top).
const double TargetLufs = -16.0;
const double LimiterCeiling = 0.70; // about -3.1 dBFS
const double EncoderQuality = 0.4;

// The defaults form a major seventh chord, but parseChord overwrites every tone. The octave comes
// last, after the ninth, and chordTone relies on that order.
struct Chord {
    int root = 0;                         // MIDI pitch class 0..11
    int tones[6] = {0, 4, 7, 11, 14, 12}; // semitones above the root for 1, 3, 5, 7, 9, 8
};

// One instrument of the band: a General MIDI programme on its own MIDI channel.
struct Part {
    std::string role;  // drums, bass, arp, keys, pad, melody or bells
    int programme = 1; // General MIDI, 1..128 (for drums the kit number + 1)
    int volume = 100;  // MIDI channel volume 0..127
    int pan = 64;      // 0 left .. 64 centre .. 127 right
    int reverb = 40;   // reverb send 0..127
    int channel = 0;
};

struct Voice {
    std::string part;
    std::vector<std::string> sections; // "*" = all
    std::string pattern;
    double velocityFrom = 85, velocityTo = 85; // across each section (a hairpin when they differ)
    int transpose = 0;                         // semitones
    int stepSixteenths = 2;                    // melodies: eighths unless marked "/16"
};

struct Score {
    std::string title, output;
    double tempo = 120;
    double swing = 0;
    uint64_t seed = 1;
    std::map<std::string, std::vector<Chord>> sections;
    std::vector<std::string> form;
    std::map<std::string, Part> parts;
    std::vector<Voice> voices;
};

// Instruments a score may use without declaring them, by their role's name.
Part defaultPart(const std::string &role)
{
    Part p;
    p.role = role;
    if (role == "drums")
        p.programme = 1, p.reverb = 25;
    else if (role == "bass")
        p.programme = 34, p.reverb = 10;
    else if (role == "arp")
        p.programme = 47, p.pan = 40, p.reverb = 60;
    else if (role == "keys")
        p.programme = 5, p.pan = 80;
    else if (role == "pad")
        p.programme = 50, p.volume = 80, p.reverb = 70;
    else if (role == "melody")
        p.programme = 74, p.pan = 70, p.reverb = 55;
    else if (role == "bells")
        p.programme = 12, p.pan = 88, p.reverb = 70;
    else
        p.role.clear();
    return p;
}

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

// Dynamics as MIDI velocities.
bool dynamicVelocity(const std::string &mark, double &velocity)
{
    static const std::map<std::string, double> marks = {{"ppp", 30}, {"pp", 42}, {"p", 55},   {"mp", 70},
                                                        {"mf", 85},  {"f", 100}, {"ff", 112}, {"fff", 124}};
    auto it = marks.find(mark);
    if (it == marks.end())
        return false;
    velocity = it->second;
    return true;
}

// A dynamic mark ("mf") or a hairpin over the section ("p<f", "f>pp").
bool parseDynamics(const std::string &token, Voice &v)
{
    size_t pin = token.find_first_of("<>");
    if (pin == std::string::npos)
        return dynamicVelocity(token, v.velocityFrom) && dynamicVelocity(token, v.velocityTo);
    return dynamicVelocity(token.substr(0, pin), v.velocityFrom) &&
           dynamicVelocity(token.substr(pin + 1), v.velocityTo);
}

std::vector<std::string> sectionList(const std::string &list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string part = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty())
            out.push_back(part);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

bool parseInt(const std::string &text, int &value)
{
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0')
        return false;
    value = int(v);
    return true;
}

bool loadScore(const std::string &path, Score &score)
{
    std::ifstream in(path);
    if (!in)
        return false;
    // Logical lines: a line that starts with blanks continues the one before it.
    std::vector<std::string> logical;
    std::string raw;
    while (std::getline(in, raw)) {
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
        size_t colon = line.find(':');
        std::string head = colon == std::string::npos ? line : line.substr(0, colon);
        std::string body = colon == std::string::npos ? "" : line.substr(colon + 1);
        std::vector<std::string> hw = words(head);
        if (hw.empty())
            continue;
        const std::string &key = hw[0];
        if (key == "title" || key == "output") {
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
        } else if (key == "instrument") {
            // instrument <part> <role> <programme> [volume] [pan] [reverb]
            Part p = hw.size() >= 3 ? defaultPart(hw[2]) : Part();
            int *fields[] = {&p.programme, &p.volume, &p.pan, &p.reverb};
            bool good = !p.role.empty() && hw.size() >= 4 && hw.size() <= 7;
            for (size_t i = 3; good && i < hw.size(); ++i)
                good = parseInt(hw[i], *fields[i - 3]) && *fields[i - 3] >= 0 && *fields[i - 3] <= 128;
            if (!good || p.programme < 1) {
                std::fprintf(stderr, "datagen: %s: bad instrument line '%s'\n", path.c_str(), line.c_str());
                return false;
            }
            score.parts[hw[1]] = p;
        } else {
            Voice v;
            v.part = key;
            if (!score.parts.count(key)) {
                Part p = defaultPart(key);
                if (p.role.empty()) {
                    std::fprintf(stderr, "datagen: %s: unknown instrument '%s'\n", path.c_str(), key.c_str());
                    return false;
                }
                score.parts[key] = p;
            }
            v.sections = hw.size() > 1 ? sectionList(hw[1]) : std::vector<std::string>{"*"};
            for (size_t i = 2; i < hw.size(); ++i) {
                const std::string &m = hw[i];
                bool good = true;
                if (m == "/16")
                    v.stepSixteenths = 1;
                else if (m[0] == '+' || m[0] == '-')
                    good = parseInt(m, v.transpose);
                else
                    good = parseDynamics(m, v);
                if (!good) {
                    std::fprintf(stderr, "datagen: %s: bad mark '%s'\n", path.c_str(), m.c_str());
                    return false;
                }
            }
            v.pattern = body;
            score.voices.push_back(v);
        }
    }
    return !score.form.empty() && !score.sections.empty();
}

// Parses a melody: tokens at eighth-note (or sixteenth-note) steps, note names such as e5, f#4,
// bb3, an optional "!" for an accent; "-" holds the previous note, "." rests, "|" is ignored.
struct MelodyNote {
    int step, length, midi;
    bool accent;
};

std::vector<MelodyNote> parseMelody(const std::string &text)
{
    std::vector<MelodyNote> notes;
    int step = 0;
    for (const std::string &tok : words(text)) {
        if (tok == "|")
            continue;
        if (tok == "-") {
            if (!notes.empty() && notes.back().step + notes.back().length == step)
                notes.back().length += 1;
            ++step;
            continue;
        }
        if (tok == "." || std::tolower(tok[0]) < 'a' || std::tolower(tok[0]) > 'g') {
            ++step;
            continue;
        }
        size_t i = 0;
        int pc = pitchClass(tok, i);
        int octave =
            i < tok.size() && std::isdigit(static_cast<unsigned char>(tok[i])) ? std::atoi(tok.c_str() + i) : 4;
        notes.push_back({step, 1, 12 * (octave + 1) + pc, tok.back() == '!'});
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

int chordTone(const Chord &c, char digit, int baseOctaveMidi)
{
    static const std::string digits = "135798";
    size_t idx = digits.find(digit);
    return baseOctaveMidi + c.root + c.tones[idx == std::string::npos ? 0 : idx];
}

// General MIDI drum keys for the drum letters.
int drumKey(char letter)
{
    switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'k':
        return 36; // bass drum
    case 's':
        return 38; // snare
    case 'c':
        return 39; // clap
    case 'h':
        return 42; // closed hat
    case 'p':
        return 44; // pedal hat
    case 'o':
        return 46; // open hat
    case 'x':
        return 70; // maracas, the shaker
    case 'r':
        return 37; // side stick
    case 't':
        return 45; // low tom
    case 'm':
        return 48; // high-mid tom
    case 'y':
        return 51; // ride
    case 'b':
        return 53; // ride bell
    case 'z':
        return 49; // crash
    case 'g':
        return 54; // tambourine
    default:
        return -1;
    }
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

struct Event {
    size_t frame;
    int channel;
    bool on;
    int key;
    int velocity;
};

class EventList
{
  public:
    void note(size_t frame, size_t length, int channel, int key, double velocity)
    {
        if (key < 0 || key > 127)
            return;
        int v = std::max(1, std::min(127, int(std::lround(velocity))));
        events.push_back({frame, channel, true, key, v});
        events.push_back({frame + std::max<size_t>(length, 1), channel, false, key, 0});
    }
    // In time order; at one instant a note ends before the next one starts, so a repeated key
    // sounds again.
    std::vector<Event> sorted()
    {
        std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
            return a.frame != b.frame ? a.frame < b.frame : (!a.on && b.on);
        });
        return events;
    }

  private:
    std::vector<Event> events;
};

struct Bar {
    std::string section;
    Chord chord;
    int indexInSection;
    int sectionBars;
};

// Every note of the score at its frame.
std::vector<Event> scoreEvents(const Score &score, const std::vector<Bar> &bars)
{
    const double sixteenth = 60.0 / score.tempo / 4;
    Rng rng(score.seed);
    EventList list;
    auto frameAt = [&](size_t bar, int step) {
        double t = (double(bar) * 16 + step) * sixteenth;
        if (step % 2 == 1)
            t += score.swing * sixteenth;
        return size_t(std::llround(t * Rate));
    };
    auto velocity = [&](const Voice &v, const Bar &bar, int step) {
        double along = (bar.indexInSection + step / 16.0) / std::max(1, bar.sectionBars);
        return v.velocityFrom + (v.velocityTo - v.velocityFrom) * along + rng.range(-5, 5);
    };

    for (const Voice &v : score.voices) {
        const Part &part = score.parts.at(v.part);
        if (part.role == "melody" || part.role == "bells") {
            // Melodies run over the whole section, restarting at its first bar.
            std::vector<MelodyNote> notes = parseMelody(v.pattern);
            const int perBar = 16 / v.stepSixteenths;
            for (size_t b = 0; b < bars.size(); ++b) {
                if (!covers(v, bars[b].section) || bars[b].indexInSection != 0)
                    continue;
                for (const MelodyNote &n : notes) {
                    size_t barIndex = b + size_t(n.step / perBar);
                    if (barIndex >= bars.size() || bars[barIndex].section != bars[b].section ||
                        bars[barIndex].indexInSection != int(barIndex - b))
                        continue;
                    int step = (n.step % perBar) * v.stepSixteenths;
                    size_t at = frameAt(barIndex, step);
                    size_t end = frameAt(barIndex, 0) +
                                 size_t(std::llround((step + n.length * v.stepSixteenths) * sixteenth * Rate));
                    // Legato for the lead; bells ring on and are damped late.
                    size_t length = part.role == "melody" ? size_t((end - at) * 0.96) : (end - at) + Rate / 2;
                    double vel = velocity(v, bars[barIndex], step) + (n.accent ? 14 : 0);
                    list.note(at, length, part.channel, n.midi + v.transpose, vel);
                }
            }
            continue;
        }
        std::string pat = steps(v.pattern);
        if (pat.empty())
            continue;
        for (size_t b = 0; b < bars.size(); ++b) {
            if (!covers(v, bars[b].section))
                continue;
            const Chord &chord = bars[b].chord;
            for (int s = 0; s < 16; ++s) {
                const size_t index = size_t(bars[b].indexInSection) * 16 + size_t(s);
                char c = pat[index % pat.size()];
                if (c == '.' || c == '-')
                    continue;
                // Length: this step plus the holds after it.
                int len = 1;
                while (len < 64 && pat[(index + size_t(len)) % pat.size()] == '-')
                    ++len;
                size_t at = frameAt(b, s);
                size_t length = size_t(std::llround(len * sixteenth * Rate));
                double vel = velocity(v, bars[b], s);
                if (part.role == "drums") {
                    bool accent = std::isupper(static_cast<unsigned char>(c));
                    list.note(at, Rate / 4, part.channel, drumKey(c), vel * (accent ? 1.1 : 0.78));
                } else if (part.role == "bass") {
                    int base = 36 - (chord.root > 7 ? 12 : 0);
                    list.note(at, size_t(length * 0.92), part.channel, chordTone(chord, c, base) + v.transpose, vel);
                } else if (part.role == "arp") {
                    int base = 72 - (chord.root > 6 ? 12 : 0);
                    list.note(at, length + Rate / 8, part.channel, chordTone(chord, c, base) + v.transpose, vel * 0.9);
                } else if (part.role == "keys" || part.role == "pad") {
                    int base = 60 - (chord.root > 6 ? 12 : 0) + v.transpose;
                    // Keys leave a breath between chords; pads join them.
                    size_t held = part.role == "keys" ? size_t(length * 0.9) : length;
                    for (int k = 0; k < 4; ++k)
                        list.note(at, held, part.channel, base + chord.root + chord.tones[k], vel * (k ? 0.85 : 1));
                }
            }
        }
    }
    return list.sorted();
}

// Renders the events through FluidSynth with the General MIDI SoundFont, into frames samples per
// channel. Returns false when the synthesiser or the SoundFont cannot be set up.
bool renderEvents(const Score &score, const std::vector<Event> &events, size_t frames, std::vector<float> &left,
                  std::vector<float> &right)
{
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", Rate);
    // One core and no chorus modulation from outside: the same bytes on every build.
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setint(settings, "synth.polyphony", 256);
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.reverb.active", 1);
    fluid_settings_setnum(settings, "synth.reverb.room-size", 0.62);
    fluid_settings_setnum(settings, "synth.reverb.damp", 0.35);
    fluid_settings_setnum(settings, "synth.reverb.width", 0.9);
    fluid_settings_setnum(settings, "synth.reverb.level", 0.8);
    fluid_settings_setnum(settings, "synth.gain", 0.4);
    fluid_synth_t *synth = nullptr;
    {
        // FluidSynth fills its shared tables (default modulators, conversions) inside the first
        // new_fluid_synth, but marks them ready before it has: songs rendering side by side would
        // read them half made and come out different from run to run.
        static std::mutex creation;
        std::lock_guard<std::mutex> lock(creation);
        synth = new_fluid_synth(settings);
    }
    int font = synth ? fluid_synth_sfload(synth, SoundFontPath, 1) : FLUID_FAILED;
    if (font == FLUID_FAILED) {
        std::fprintf(stderr, "datagen: cannot load the SoundFont %s\n", SoundFontPath);
        if (synth)
            delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return false;
    }
    for (const auto &named : score.parts) {
        const Part &p = named.second;
        bool drums = p.role == "drums";
        fluid_synth_program_select(synth, p.channel, font, drums ? 128 : 0, p.programme - 1);
        fluid_synth_cc(synth, p.channel, 7, p.volume);
        fluid_synth_cc(synth, p.channel, 10, std::min(p.pan, 127));
        fluid_synth_cc(synth, p.channel, 91, std::min(p.reverb, 127));
        fluid_synth_cc(synth, p.channel, 93, 0);
    }

    left.assign(frames, 0.0f);
    right.assign(frames, 0.0f);
    size_t done = 0;
    auto renderTo = [&](size_t frame) {
        while (done < frame) {
            int n = int(std::min<size_t>(frame - done, 4096));
            fluid_synth_write_float(synth, n, left.data() + done, 0, 1, right.data() + done, 0, 1);
            done += size_t(n);
        }
    };
    for (const Event &e : events) {
        renderTo(std::min(e.frame, frames));
        if (e.on)
            fluid_synth_noteon(synth, e.channel, e.key, e.velocity);
        else
            fluid_synth_noteoff(synth, e.channel, e.key);
    }
    renderTo(frames);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return true;
}

double integratedLoudness(const std::vector<float> &left, const std::vector<float> &right)
{
    ebur128_state *meter = ebur128_init(2, Rate, EBUR128_MODE_I);
    std::vector<float> frames(2 * 8192);
    for (size_t at = 0; at < left.size(); at += 8192) {
        size_t n = std::min<size_t>(8192, left.size() - at);
        for (size_t i = 0; i < n; ++i) {
            frames[2 * i] = left[at + i];
            frames[2 * i + 1] = right[at + i];
        }
        ebur128_add_frames_float(meter, frames.data(), n);
    }
    double lufs = -HUGE_VAL;
    ebur128_loudness_global(meter, &lufs);
    ebur128_destroy(&meter);
    return lufs;
}

// A look-ahead peak limiter over the loop as a circle, so that its gain at the end of the song
// joins its gain at the start: the gain reaches each peak's need before the peak (a minimum over
// the look-ahead, then a moving average as long), and recovers slowly afterwards.
void limitLoop(std::vector<float> &left, std::vector<float> &right, double ceiling)
{
    const size_t n = left.size();
    const size_t look = size_t(0.003 * Rate);
    const double recovery = 1.0 / (0.120 * Rate);
    std::vector<double> need(n);
    for (size_t i = 0; i < n; ++i) {
        double peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        need[i] = peak > ceiling ? ceiling / peak : 1.0;
    }
    // The least need within the next `look` frames (a monotonic queue, around the circle).
    std::vector<double> ahead(n);
    std::deque<size_t> queue;
    for (size_t j = 2 * n + look; j-- > n;) {
        double value = need[j % n];
        while (!queue.empty() && need[queue.back() % n] >= value)
            queue.pop_back();
        queue.push_back(j);
        while (queue.front() >= j + look)
            queue.pop_front();
        if (j < 2 * n)
            ahead[j - n] = need[queue.front() % n];
    }
    // Slow recovery; two rounds so that the start carries the state of the end.
    std::vector<double> held(n);
    double gain = 1.0;
    for (size_t round = 0; round < 2; ++round)
        for (size_t i = 0; i < n; ++i) {
            gain = std::min(ahead[i], gain + (1.0 - gain) * recovery * 8);
            held[i] = gain;
        }
    double sum = 0;
    for (size_t k = 0; k < look; ++k)
        sum += held[(n - look + k) % n];
    for (size_t i = 0; i < n; ++i) {
        sum += held[i] - held[(i + n - look) % n];
        double g = sum / double(look);
        left[i] = float(left[i] * g);
        right[i] = float(right[i] * g);
    }
}

void applyGain(std::vector<float> &samples, double gain)
{
    for (float &s : samples)
        s = float(s * gain);
}

bool encodeOgg(const std::string &path, const std::vector<float> &left, const std::vector<float> &right,
               const std::string &title)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, Rate, float(EncoderQuality)) != 0) {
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
    while (ogg_stream_flush(&os, &og)) {
        std::fwrite(og.header, 1, size_t(og.header_len), out);
        std::fwrite(og.body, 1, size_t(og.body_len), out);
    }
    const size_t chunk = 4096;
    size_t pos = 0;
    bool eos = false;
    while (!eos) {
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
        if (n == 0)
            eos = true;
    }
    while (ogg_stream_flush(&os, &og)) {
        std::fwrite(og.header, 1, size_t(og.header_len), out);
        std::fwrite(og.body, 1, size_t(og.body_len), out);
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return std::fclose(out) == 0;
}

} // namespace

bool renderScore(const std::string &scorePath, const std::string &musicDir, SongInfo *info)
{
    Score score;
    if (!loadScore(scorePath, score)) {
        std::fprintf(stderr, "datagen: cannot read score %s\n", scorePath.c_str());
        return false;
    }
    // A MIDI channel for each part, the drums on General MIDI's percussion channel.
    int nextChannel = 0;
    for (auto &named : score.parts) {
        Part &p = named.second;
        if (p.role == "drums") {
            p.channel = DrumChannel;
            continue;
        }
        if (nextChannel == DrumChannel)
            ++nextChannel;
        if (nextChannel > 15) {
            std::fprintf(stderr, "datagen: %s: more parts than MIDI channels\n", scorePath.c_str());
            return false;
        }
        p.channel = nextChannel++;
    }
    // Bars of the whole song in order, each with its section and chord.
    std::vector<Bar> bars;
    for (const std::string &name : score.form) {
        auto it = score.sections.find(name);
        if (it == score.sections.end()) {
            std::fprintf(stderr, "datagen: %s: unknown section %s\n", scorePath.c_str(), name.c_str());
            return false;
        }
        for (size_t i = 0; i < it->second.size(); ++i)
            bars.push_back({name, it->second[i], int(i), int(it->second.size())});
    }
    const double loopSeconds = double(bars.size()) * 4 * 60.0 / score.tempo;
    const size_t loopFrames = size_t(std::llround(loopSeconds * Rate));
    const size_t tailFrames = size_t(TailSeconds * Rate);

    // One pass and the tail after it; the tail (releases and reverb of the last bars) is mixed over
    // the start, where it sounds when the song comes round again.
    std::vector<float> left, right;
    if (!renderEvents(score, scoreEvents(score, bars), loopFrames + tailFrames, left, right))
        return false;
    for (size_t i = 0; i < tailFrames; ++i) {
        left[i % loopFrames] += left[loopFrames + i];
        right[i % loopFrames] += right[loopFrames + i];
    }
    left.resize(loopFrames);
    right.resize(loopFrames);

    // To the common loudness; the limiter takes a little off, so measure once more after it.
    for (int pass = 0; pass < 2; ++pass) {
        double lufs = integratedLoudness(left, right);
        if (!std::isfinite(lufs)) {
            std::fprintf(stderr, "datagen: %s renders silent\n", scorePath.c_str());
            return false;
        }
        double gain = std::pow(10.0, (TargetLufs - lufs) / 20.0);
        applyGain(left, gain);
        applyGain(right, gain);
        limitLoop(left, right, LimiterCeiling);
    }

    if (info) {
        info->title = score.title;
        info->output = score.output;
        info->seconds = loopSeconds;
    }
    if (!encodeOgg(musicDir + "/" + score.output, left, right, score.title)) {
        std::fprintf(stderr, "datagen: cannot encode %s\n", score.output.c_str());
        return false;
    }
    return true;
}

} // namespace music
