// The description tag of a scan's pictures: which frame of which holder,
// the film, how the samples are encoded, the exposure and the cleaner
// settings, from the settings in force while the operation writes them.
#pragma once
#include <string>

namespace lumbra {

// frame_number from 1; 0 for the thumbnail.
std::string DescribeScan(int frame_number);
// The infrared picture of frame frame_number.
std::string DescribeInfrared(int frame_number);

}  // namespace lumbra
