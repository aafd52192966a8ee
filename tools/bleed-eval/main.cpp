// quelmar-bleed-eval: runs the real BleedReducer with a band-gain blob on the
// held-out test mixtures (and, when built with it, WebRTC noise suppression on
// the same files) and reports bleed attenuation, voice loss and SIR
// improvement per file and as tables.
//
//   quelmar-bleed-eval --blob models/band_gain_bin.bin --test-dir DIR
//                      [--model LABEL=BLOB ...] [--cuts LABEL=CUTDIR ...]
//                      [--amounts 1.0,0.5] [--no-model] [--no-webrtc]
//                      [--csv per-file.csv] [--tables tables.md]
//
// The blob is reported as "de-bleed AMOUNT"; --model adds another blob (an
// earlier model, a training checkpoint) as "LABEL AMOUNT". --amounts lists the
// amounts every model and cut set runs at (default 1.0 and 0.5).
//
// DIR holds manifest.csv (name,bleed_type,vbr_db,rate,...) and for each name
// NAME_voice.wav and NAME_bleed.wav.
//
// --cuts runs the reducer's filter path (minimum-phase design, 512 taps,
// cross-fade) on cuts made elsewhere instead of the network's: CUTDIR holds
// NAME_cuts.f32 per test item, float32 little-endian, 513 cuts in dB per
// analysis hop, hop after hop (hop h runs before sample 1024 + 128 h), at
// least as many hops as the reducer runs on the file. They are scaled by the
// amount and clamped to the -40 dB floor as the network's cuts are; the
// methods are reported as "LABEL 1.0" and "LABEL 0.5" (or the --amounts).

#include "bleed_metrics.h"
#ifdef QUELMAR_HAVE_WEBRTC
#include "webrtc_ns.h"
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace morvelt::tools::bleedeval;

namespace {

// One test mixture from the manifest. The name also forms the paths of its sound and cuts files.
struct Item {
    std::string name, type;
    double vbr = 0;
};

// The result of one method on one mixture. It carries its own copy of the item so that the tables
// and the CSV can group and print it without looking anything up.
struct Row {
    Item item;
    std::string method;
    Metrics m;
};

// Reads the first three comma-separated fields of each line and ignores the rest. A file that
// cannot be opened gives an empty list, which main reports as having no test items.
std::vector<Item> ReadManifest(const std::string& path) {
    std::vector<Item> items;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        Item it;
        std::string vbr;
        // Blank lines and lines with fewer than three fields are skipped without a message.
        if (!std::getline(ss, it.name, ',') || !std::getline(ss, it.type, ',') || !std::getline(ss, vbr, ','))
            continue;
        it.vbr = std::stod(vbr);
        items.push_back(it);
    }
    return items;
}

// Holds running sums; Table divides by n when printing. The average is therefore taken over dB
// values, one per file, so a long file weighs no more than a short one.
struct Mean {
    double att = 0, loss = 0, sir = 0;
    int n = 0;
    void Add(const Metrics& m) {
        att += m.bleedAttenuationDb;
        loss += m.voiceLossDb;
        sir += m.SirImprovementDb();
        ++n;
    }
};

// Filters the rows with `keep`, groups them by `key` and prints one line per group with three
// columns per method. `methods` must not be empty, since its first entry supplies the file count.
void Table(std::ostream& os, const std::vector<Row>& rows, const std::vector<std::string>& methods,
           const std::string& title, const std::string& keyName, bool (*keep)(const Row&),
           std::string (*key)(const Row&)) {
    std::map<std::string, std::map<std::string, Mean>> cells;  // key -> method -> mean
    // Remembers the order in which keys first appear. The map alone would sort them as text and
    // put "10 dB" ahead of "5 dB".
    std::vector<std::string> keys;
    for (const Row& r : rows) {
        if (!keep(r)) continue;
        const std::string k = key(r);
        if (cells.find(k) == cells.end()) keys.push_back(k);
        cells[k][r.method].Add(r.m);
    }
    os << "\n" << title << "\n\n| " << keyName << " | files |";
    for (const auto& m : methods) os << " " << m << ": bleed att. | voice loss | SIR impr. |";
    os << "\n|---|---|";
    for (std::size_t i = 0; i < methods.size(); ++i) os << "---|---|---|";
    os << "\n";
    char buf[64];
    for (const auto& k : keys) {
        // Each finished item adds one row per method, so the first method's count stands for the
        // whole line.
        os << "| " << k << " | " << cells[k][methods[0]].n << " |";
        for (const auto& m : methods) {
            // Looking up a pair that has no rows creates an empty Mean; dividing by 1 then prints
            // zeros instead of dividing by zero.
            const Mean& c = cells[k][m];
            const int n = c.n ? c.n : 1;
            std::snprintf(buf, sizeof buf, " %.1f | %.2f | %.1f |", c.att / n, c.loss / n, c.sir / n);
            os << buf;
        }
        os << "\n";
    }
}

// The cuts of one file for --cuts: hops x 513 floats.
bool ReadCuts(const std::string& path, std::size_t hops, std::vector<float>& cuts, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    const std::size_t need = hops * morvelt::dsp::BleedReducer::kBins;
    cuts.assign(need, 0.0f);
    in.read(reinterpret_cast<char*>(cuts.data()), static_cast<std::streamsize>(need * sizeof(float)));
    // The count is in bytes: one hop needs 513 * 4 = 2052. Hops beyond the required number are
    // ignored, and a file too short for even one hop passes with an empty need of zero.
    if (static_cast<std::size_t>(in.gcount()) != need * sizeof(float)) {
        error = path + ": holds fewer than " + std::to_string(hops) + " hops";
        return false;
    }
    return true;
}

// The network's floor, to which cuts from a file are clamped like its own.
constexpr float kGainFloorDb = -40.0f;

std::string AmountLabel(const std::string& what, float amount) {
    char buf[32];
    std::snprintf(buf, sizeof buf, amount == 1.0f || amount == 0.5f ? " %.1f" : " %g", amount);
    return what + buf;
}

// "1.0,0.5" -> {1.0, 0.5}; false on anything but amounts in (0, 1].
bool ParseAmounts(const std::string& text, std::vector<float>& out) {
    out.clear();
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, ',')) {
        char* end = nullptr;
        const float a = std::strtof(part.c_str(), &end);
        if (part.empty() || *end != '\0' || !(a > 0.0f && a <= 1.0f)) return false;
        out.push_back(a);
    }
    return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::string blob = "models/band_gain_bin.bin", dir, csvPath, tablesPath;
    std::vector<std::pair<std::string, std::string>> cutSets;  // label, folder
    std::vector<std::pair<std::string, std::string>> modelFiles;  // label, blob
    std::vector<float> amounts = {1.0f, 0.5f};
    bool useModel = true, useWebRtc = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-model") {
            useModel = false;
            continue;
        }
        if (a == "--no-webrtc") {
            useWebRtc = false;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << a << " needs a value\n";
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--blob") blob = v;
        else if (a == "--test-dir") dir = v;
        else if (a == "--csv") csvPath = v;
        else if (a == "--tables") tablesPath = v;
        else if (a == "--cuts" && v.find('=') != std::string::npos && v.find('=') > 0)
            cutSets.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
        else if (a == "--model" && v.find('=') != std::string::npos && v.find('=') > 0)
            modelFiles.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
        else if (a == "--amounts") {
            if (!ParseAmounts(v, amounts)) {
                std::cerr << "--amounts takes amounts in (0, 1] separated by commas, not " << v << "\n";
                return 2;
            }
        } else {
            std::cerr << "unknown option " << a << " " << v << "\n";
            return 2;
        }
    }
    // Labels become a field of the per-file CSV, which is not quoted.
    for (const auto* labelled : {&cutSets, &modelFiles})
        for (const auto& entry : *labelled)
            if (entry.first.find_first_of(",\"\n") != std::string::npos) {
                std::cerr << "label " << entry.first << ": no commas, quotes or line breaks in a label\n";
                return 2;
            }
    if (dir.empty()) {
        std::cerr << "usage: quelmar-bleed-eval --blob FILE --test-dir DIR [--model LABEL=BLOB ...] "
                     "[--cuts LABEL=DIR ...] [--amounts A,B,...] [--no-model] [--no-webrtc] [--csv FILE] "
                     "[--tables FILE]\n";
        return 2;
    }
    std::vector<std::pair<std::string, std::unique_ptr<Weights>>> models;  // label, weights
    if (useModel) modelFiles.insert(modelFiles.begin(), {"de-bleed", blob});
    for (const auto& file : modelFiles) {
        morvelt::dsp::bandgainio::Status status{};
        auto weights = LoadBlobFile(file.second, &status);
        if (!weights) {
            std::cerr << file.second << ": " << morvelt::dsp::bandgainio::statusText(status) << "\n";
            return 1;
        }
        models.emplace_back(file.first, std::move(weights));
    }
#ifndef QUELMAR_HAVE_WEBRTC
    useWebRtc = false;
#endif
    const auto items = ReadManifest(dir + "/manifest.csv");
    if (items.empty()) {
        std::cerr << dir << "/manifest.csv: no test items\n";
        return 1;
    }

    std::vector<std::string> methods;
    for (const auto& m : models)
        for (float amount : amounts) methods.push_back(AmountLabel(m.first, amount));
    for (const auto& set : cutSets)
        for (float amount : amounts) methods.push_back(AmountLabel(set.first, amount));
    const std::string webRtcLabel = "WebRTC NS very high";
    if (useWebRtc) methods.push_back(webRtcLabel);
    if (methods.empty()) {
        std::cerr << "nothing to evaluate\n";
        return 2;
    }

    // Items are independent: a few worker threads take them in turn, and the
    // rows keep the manifest's order.
    std::vector<std::vector<Row>> perItem(items.size());
    std::vector<std::string> errors(items.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < items.size(); i = next++) {
            const Item& it = items[i];
            Signal v, b;
            if (!ReadMono(dir + "/" + it.name + "_voice.wav", v, &errors[i]) ||
                !ReadMono(dir + "/" + it.name + "_bleed.wav", b, &errors[i]))
                continue;
            const std::size_t skip = static_cast<std::size_t>(v.rate);  // the first second
            auto add = [&](const std::string& method, const Separated& s) {
                perItem[i].push_back({it, method, Measure(v.samples, b.samples, s, skip)});
            };
            for (const auto& m : models)
                for (float amount : amounts)
                    add(AmountLabel(m.first, amount), RunShadowReducer(*m.second, amount, v.samples, b.samples));
            for (const auto& set : cutSets) {
                std::vector<float> cuts;
                const std::size_t n = std::min(v.samples.size(), b.samples.size());
                if (!ReadCuts(set.second + "/" + it.name + "_cuts.f32", HopsFor(n), cuts, errors[i])) break;
                const CutSource source = [&cuts](std::size_t hop, const morvelt::dsp::BleedReducer&, float* out) {
                    const float* row = &cuts[hop * morvelt::dsp::BleedReducer::kBins];
                    std::copy(row, row + morvelt::dsp::BleedReducer::kBins, out);
                };
                for (float amount : amounts)
                    add(AmountLabel(set.first, amount),
                        RunShadowFilter(source, kGainFloorDb, amount, v.samples, b.samples));
            }
#ifdef QUELMAR_HAVE_WEBRTC
            if (useWebRtc) {
                Separated s;
                if (!RunWebRtcNoiseSuppression(v.samples, b.samples, v.rate, s)) {
                    errors[i] = it.name + ": WebRTC refused the stream";
                    continue;
                }
                add(webRtcLabel, s);
            }
#endif
        }
    };
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    std::vector<Row> rows;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!errors[i].empty()) {
            std::cerr << errors[i] << "\n";
            return 1;
        }
        rows.insert(rows.end(), perItem[i].begin(), perItem[i].end());
    }

    if (!csvPath.empty()) {
        std::ofstream csv(csvPath);
        csv << "name,bleed_type,vbr_db,method,bleed_attenuation_db,voice_loss_db,sir_in_db,sir_out_db,"
               "sir_improvement_db\n";
        for (const Row& r : rows)
            csv << r.item.name << "," << r.item.type << "," << r.item.vbr << "," << r.method << ","
                << r.m.bleedAttenuationDb << "," << r.m.voiceLossDb << "," << r.m.sirInDb << "," << r.m.sirOutDb
                << "," << r.m.SirImprovementDb() << "\n";
    }
    std::ostringstream tables;
    Table(tables, rows, methods, "All held-out mixtures, by bleed type (all input ratios):", "bleed type",
          [](const Row&) { return true; }, [](const Row& r) { return r.item.type; });
    Table(tables, rows, methods, "All held-out mixtures, by input voice-to-bleed ratio:", "input VBR",
          [](const Row&) { return true; },
          [](const Row& r) { return std::to_string(static_cast<int>(r.item.vbr)) + " dB"; });
    Table(tables, rows, methods, "At 0 dB input voice-to-bleed ratio, by bleed type:", "bleed type",
          [](const Row& r) { return r.item.vbr == 0.0; }, [](const Row& r) { return r.item.type; });
    Table(tables, rows, methods, "Whole test set:", "set", [](const Row&) { return true; },
          [](const Row&) { return std::string("all"); });
    Table(tables, rows, methods, "Whole test set at 0 dB input ratio:", "set",
          [](const Row& r) { return r.item.vbr == 0.0; }, [](const Row&) { return std::string("0 dB"); });
    std::cout << tables.str();
    if (!tablesPath.empty()) std::ofstream(tablesPath) << tables.str();
    return 0;
}
