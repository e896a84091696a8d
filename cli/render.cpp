#include "render.h"

#include "planner.h"
#include "progress.h"
#include "renderfile.h"
#include "repairlog.h"
#include "task.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace cli {

std::atomic<bool> interrupted{false};

namespace {

extern "C" void onInterrupt(int) {
    interrupted.store(true);
}

// Renders the tasks on `options.jobs` workers, each with an instance of each plug-in of its own,
// and reports each output as it finishes. Returns the exit status.
int run(const Plugins& plugins, std::vector<std::unique_ptr<Task>>& tasks,
        const RenderOptions& options) {
    const mode_t mask = umask(0);
    umask(mask);
    std::vector<Task*> work;
    for (auto& task : tasks) {
        task->umask = mask;
        if (!task->finished.load()) {
            work.push_back(task.get());
        }
    }
    // One instance per worker, created here in turn, then the workers take outputs in order.
    const std::size_t workers =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)), work.size());
    std::vector<std::vector<std::unique_ptr<Effect>>> effects(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        for (const Plugin* plugin : plugins) {
            effects[i].push_back(plugin->instantiate());
        }
    }
    std::vector<std::string> identities;
    for (const Plugin* plugin : plugins) {
        identities.push_back(plugin->identity());
    }
    installInterruptHandlers();
    std::atomic<std::size_t> next{0};
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    std::size_t finishedCount = 0;
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            // Every output a worker takes is finished, if only as interrupted: the main thread
            // waits for each one taken.
            while (!interrupted.load()) {
                const std::size_t i = next.fetch_add(1);
                if (i >= work.size()) {
                    break;
                }
                Task& task = *work[i];
                try {
                    std::vector<Effect*> chain;
                    for (const auto& effect : effects[w]) {
                        chain.push_back(effect.get());
                    }
                    renderTask(chain, identities, task, options);
                } catch (const std::exception& error) {
                    task.error = task.job.output + " was not written: " + error.what();
                }
                task.finished.store(true);
                {
                    std::lock_guard<std::mutex> lock(doneMutex);
                    ++finishedCount;
                }
                doneSignal.notify_all();
            }
        });
    }

    Progress progress(tasks, options.quiet);
    for (;;) {
        std::size_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            seen = finishedCount;
        }
        progress.update();
        if (seen == work.size() || (interrupted.load() && next.load() >= work.size())) {
            break;
        }
        {
            // Wake when an output is done, or to redraw the progress.
            std::unique_lock<std::mutex> lock(doneMutex);
            doneSignal.wait_for(lock, std::chrono::milliseconds(100),
                                [&] { return finishedCount != seen; });
        }
        if (interrupted.load()) {
            // Workers finish their current block and stop; the loop ends once they have.
            bool busy = false;
            for (std::size_t i = 0; i < work.size() && i < next.load(); ++i) {
                busy = busy || !work[i]->finished.load();
            }
            if (!busy) {
                break;
            }
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    progress.finish();
    if (interrupted.load()) {
        std::fprintf(stderr, "zelk: interrupted; unfinished outputs were not written\n");
        return kExitInterrupted;
    }
    return progress.failures() > 0 ? kExitFailure : 0;
}

} // namespace

void installInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file-size limit makes writes fail with EFBIG, reported like a full disk, instead of
    // killing the program with its temporaries left behind.
    std::signal(SIGXFSZ, SIG_IGN);
}

int render(const Plugins& plugins, const std::vector<std::string>& inputs,
           const std::string& output, const std::string& outputDir, const RenderOptions& options) {
    // Every input and output checked before anything is rendered.
    std::vector<std::unique_ptr<Task>> tasks = plan(plugins, inputs, output, outputDir, options);
    if (!options.clickLog.empty()) {
        checkClickLog(options.clickLog, plugins, tasks, options.overwrite);
    }
    const int status = run(plugins, tasks, options);
    if (!options.clickLog.empty() && !writeClickLog(options.clickLog, plugins, tasks)) {
        return status != 0 ? status : kExitFailure;
    }
    return status;
}

} // namespace cli
