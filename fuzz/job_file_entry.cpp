#include "fuzz/text_entries.hpp"

#include "converter/engine/job_file.hpp"
#include "fuzz/scratch.hpp"

#include <cstdlib>

namespace text_fuzz {

int fuzz_job_file(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = input_file(data, size, "job.ini");
    for (const bool nt_family : {true, false})
        if (const auto job = engine::read_job_file(file, nt_family))
            if (job->files.size() > size)
                std::abort(); // every page key takes bytes of the file
    return 0;
}

} // namespace text_fuzz
