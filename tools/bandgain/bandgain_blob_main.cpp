// quelmar_bandgain_blob: writes a band-gain weight blob that needs no training.
//
//   quelmar_bandgain_blob transparent OUT   cuts nothing (placeholder model)
//   quelmar_bandgain_blob zero OUT          all coefficients 0: -20 dB everywhere
//   quelmar_bandgain_blob random SEED OUT   seeded random coefficients

#include "tools/bandgain/band_gain_blob_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bg = morvelt::tools::bandgain;

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    std::unique_ptr<bg::Weights> w;
    std::string path;
    if ((mode == "transparent" || mode == "zero") && argc == 3) {
        w = mode == "zero" ? bg::MakeZeroWeights() : bg::MakeTransparentWeights();
        path = argv[2];
    } else if (mode == "random" && argc == 4) {
        w = bg::MakeZeroWeights();
        bg::FillRandom(*w, static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
        path = argv[3];
    } else {
        std::fprintf(stderr, "usage: %s transparent|zero OUT | random SEED OUT\n", argv[0]);
        return 2;
    }
    if (!bg::WriteBlobFile(path, *w)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
