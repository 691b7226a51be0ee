#pragma once
/// The vector features of the machine the program runs on, asked once, for every file that picks
/// its vector road by them.

namespace zentu::textfile {

struct CpuFeatures {
    bool avx2 = false;
    bool bmi = false;
    bool bmi2 = false;
    bool popcnt = false;
    bool lzcnt = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vbmi2 = false;
};

/// What this machine has (nothing where the compiler cannot ask).
inline const CpuFeatures& cpu_features() {
    static const CpuFeatures features = [] {
        CpuFeatures found;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
        // Asked from static initialisers too, so the feature table is filled in first.
        __builtin_cpu_init();
        found.avx2 = __builtin_cpu_supports("avx2");
        found.bmi = __builtin_cpu_supports("bmi");
        found.bmi2 = __builtin_cpu_supports("bmi2");
        found.popcnt = __builtin_cpu_supports("popcnt");
        found.lzcnt = __builtin_cpu_supports("lzcnt");
        found.avx512f = __builtin_cpu_supports("avx512f");
        found.avx512bw = __builtin_cpu_supports("avx512bw");
        found.avx512vbmi2 = __builtin_cpu_supports("avx512vbmi2");
#endif
        return found;
    }();
    return features;
}

}  // namespace zentu::textfile
