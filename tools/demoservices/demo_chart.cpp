/*
 * Builds the eight-song chart afresh on each call, with lengths from 11 to 18 seconds.
 */
#include "demoservices/demo_chart.h"

namespace kesto::demo {

std::vector<DemoChartSong> DemoChartSongs() {
    return {{"晴天的风", "林小北", 15}, {"海边的信", "苏晚", 14}, {"城市灯火", "周行", 16}, {"慢慢走", "陈一", 12},
            {"星河", "白羽", 18},       {"夏夜", "唐果", 13},     {"远方来信", "何西", 17}, {"小小的愿望", "米粒", 11}};
}

}  // namespace kesto::demo
