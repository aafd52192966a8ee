// quelmar-bleed-eval: runs the real BleedReducer with a band-gain blob on the
// held-out test mixtures (and, when built with it, WebRTC noise suppression on
// the same files) and reports bleed attenuation, voice loss and SIR
// improvement per file and as tables.
//
//   quelmar-bleed-eval --blob models/band_gain_bin.bin --test-dir DIR
//                      [--csv per-file.csv] [--tables tables.md]
//
// DIR holds manifest.csv (name,bleed_type,vbr_db,rate,...) and for each name
// NAME_voice.wav and NAME_bleed.wav.

#include "bleed_metrics.h"
#ifdef QUELMAR_HAVE_WEBRTC
#include "webrtc_ns.h"
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace morvelt::tools::bleedeval;

namespace {

struct Item {
    std::string name, type;
    double vbr = 0;
};

struct Row {
    Item item;
    std::string method;
    Metrics m;
};

std::vector<Item> ReadManifest(const std::string& path) {
    std::vector<Item> items;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        Item it;
        std::string vbr;
        if (!std::getline(ss, it.name, ',') || !std::getline(ss, it.type, ',') || !std::getline(ss, vbr, ','))
            continue;
        it.vbr = std::stod(vbr);
        items.push_back(it);
    }
    return items;
}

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

void Table(std::ostream& os, const std::vector<Row>& rows, const std::vector<std::string>& methods,
           const std::string& title, const std::string& keyName, bool (*keep)(const Row&),
           std::string (*key)(const Row&)) {
    std::map<std::string, std::map<std::string, Mean>> cells;  // key -> method -> mean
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
        os << "| " << k << " | " << cells[k][methods[0]].n << " |";
        for (const auto& m : methods) {
            const Mean& c = cells[k][m];
            const int n = c.n ? c.n : 1;
            std::snprintf(buf, sizeof buf, " %.1f | %.2f | %.1f |", c.att / n, c.loss / n, c.sir / n);
            os << buf;
        }
        os << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string blob = "models/band_gain_bin.bin", dir, csvPath, tablesPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--blob") blob = v;
        else if (a == "--test-dir") dir = v;
        else if (a == "--csv") csvPath = v;
        else if (a == "--tables") tablesPath = v;
        else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }
    if (dir.empty()) {
        std::cerr << "usage: quelmar-bleed-eval --blob FILE --test-dir DIR [--csv FILE] [--tables FILE]\n";
        return 2;
    }
    morvelt::dsp::bandgainio::Status status{};
    const auto weights = LoadBlobFile(blob, &status);
    if (!weights) {
        std::cerr << blob << ": " << morvelt::dsp::bandgainio::statusText(status) << "\n";
        return 1;
    }
    const auto items = ReadManifest(dir + "/manifest.csv");
    if (items.empty()) {
        std::cerr << dir << "/manifest.csv: no test items\n";
        return 1;
    }

    std::vector<std::string> methods = {"de-bleed 1.0", "de-bleed 0.5"};
#ifdef QUELMAR_HAVE_WEBRTC
    methods.push_back("WebRTC NS very high");
#endif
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
            for (float amount : {1.0f, 0.5f}) {
                const Separated s = RunShadowReducer(*weights, amount, v.samples, b.samples);
                perItem[i].push_back(
                    {it, amount == 1.0f ? methods[0] : methods[1], Measure(v.samples, b.samples, s, skip)});
            }
#ifdef QUELMAR_HAVE_WEBRTC
            Separated s;
            if (!RunWebRtcNoiseSuppression(v.samples, b.samples, v.rate, s)) {
                errors[i] = it.name + ": WebRTC refused the stream";
                continue;
            }
            perItem[i].push_back({it, methods[2], Measure(v.samples, b.samples, s, skip)});
#endif
        }
    };
    const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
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
