/*
 * modelNames and modelFor look under a root folder for complete models laid out in one fixed
 * pattern. load proves a model in a forked child, then builds the configuration and the decoder in
 * this process. An instance wraps that decoder with an in-utterance flag. Audio is fed through
 * startUtterance, process and endUtterance, and hypothesis can be read at any point.
 */
#include "platform/linux/SphinxDecoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>

namespace mivora {

namespace fs = std::filesystem;

namespace {

// E.g. "en_US" becomes "en-us".
std::string normalisedLocale(const std::string& locale) {
    std::string out;
    for (char c : locale) {
        if (c == '_') c = '-';
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

// E.g. "en-us" gives "en"; a name without a dash is returned whole.
std::string languagePart(const std::string& name) {
    return name.substr(0, name.find('-'));
}

// The dictionary beside the model: the one named after it first, else any .dict there.
std::optional<fs::path> dictionaryIn(const fs::path& folder, const std::string& name) {
    // Filesystem errors are treated as absence. The fallback files are sorted so the same one is
    // picked each time.
    std::error_code ec;
    fs::path named = folder / ("cmudict-" + name + ".dict");
    if (fs::is_regular_file(named, ec)) return named;
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".dict" && entry.is_regular_file(ec)) {
            found.push_back(entry.path());
        }
    }
    if (found.empty()) return std::nullopt;
    std::sort(found.begin(), found.end());
    return found.front();
}

// For name "en-us", the files checked are <root>/en-us/en-us/mdef, <root>/en-us/en-us.lm.bin and a
// .dict file in <root>/en-us.
std::optional<SphinxDecoder::Model> modelNamed(const fs::path& root, const std::string& name) {
    std::error_code ec;
    fs::path folder = root / name;
    SphinxDecoder::Model model;
    model.acoustic = folder / name;
    model.languageModel = folder / (name + ".lm.bin");
    if (!fs::is_regular_file(model.acoustic / "mdef", ec)) return std::nullopt;
    if (!fs::is_regular_file(model.languageModel, ec)) return std::nullopt;
    auto dictionary = dictionaryIn(folder, name);
    if (!dictionary) return std::nullopt;
    model.dictionary = *dictionary;
    return model;
}

void silenceLibraryLog() {
    static std::once_flag once;
    // Passing null to err_set_logfp turns the library's logging off, once per process.
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

// Search limits: the first pass only, with capped active HMMs and words per frame, decodes
// several times faster than real time on one core with no loss on short commands.
cmd_ln_t* makeConfig(const SphinxDecoder::Model& model) {
    const std::string hmm = model.acoustic.string();
    const std::string dict = model.dictionary.string();
    // A grammar takes the place of the n-gram model, so only one of -jsgf and -lm is passed. The
    // call can return null, which callers check.
    const std::string words = model.grammar ? "-jsgf" : "-lm";
    const std::string wordsFile =
        model.grammar ? model.grammar->string() : model.languageModel.string();
    return cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(),
                       words.c_str(), wordsFile.c_str(), "-fwdflat", "no", "-maxhmmpf", "3000",
                       "-maxwpf", "5", nullptr);
}

// The library ends the whole process on a broken model file, so a model is loaded once in a
// child process first; only a model the child could load is loaded here.
bool loadsInChild(const SphinxDecoder::Model& model) {
    static std::mutex mutex;
    static std::set<std::string> loaded;
    // All four paths form the key, so a model combination proven once is not forked for again.
    const std::string key = model.acoustic.string() + "|" + model.languageModel.string() + "|" +
                            model.dictionary.string() + "|" +
                            (model.grammar ? model.grammar->string() : std::string());
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (loaded.count(key)) return true;
    }
    pid_t child = fork();
    // A failed fork counts as a model that cannot be loaded.
    if (child < 0) return false;
    if (child == 0) {
        cmd_ln_t* config = makeConfig(model);
        ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
        // _exit leaves the process without running the parent's exit handlers or flushing its
        // buffers.
        _exit(decoder ? 0 : 1);
    }
    int status = 0;
    // The wait is retried when a signal interrupts it; any other error counts as failure.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // Only a normal exit with status 0 marks the model as loadable.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::lock_guard<std::mutex> lock(mutex);
    loaded.insert(key);
    return true;
}

}  // namespace

std::vector<std::string> SphinxDecoder::modelNames(const fs::path& root) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        std::string name = entry.path().filename().string();
        if (entry.is_directory(ec) && modelNamed(root, name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<SphinxDecoder::Model> SphinxDecoder::modelFor(const fs::path& root,
                                                            const std::string& locale) {
    std::string wanted = normalisedLocale(locale);
    // Rejects an empty name, one with a slash, or one starting with a dot, so the locale cannot
    // name a folder outside root.
    if (wanted.empty() || wanted.find('/') != std::string::npos || wanted.front() == '.') {
        return std::nullopt;
    }
    auto names = modelNames(root);
    // An exact name wins. Otherwise the first model in sorted order with the same language is
    // used, e.g. "en-gb" finds "en-us" when only that is present.
    if (std::find(names.begin(), names.end(), wanted) != names.end()) {
        return modelNamed(root, wanted);
    }
    std::string language = languagePart(wanted);
    for (const auto& name : names) {
        if (languagePart(name) == language) return modelNamed(root, name);
    }
    return std::nullopt;
}

std::unique_ptr<SphinxDecoder> SphinxDecoder::load(const Model& model, std::string& error) {
    silenceLibraryLog();
    if (!loadsInChild(model)) {
        error =
            "the speech model at " + model.acoustic.parent_path().string() + " could not be loaded";
        return nullptr;
    }
    cmd_ln_t* config = makeConfig(model);
    if (!config) {
        error = "the recogniser's settings were refused";
        return nullptr;
    }
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        // On success, the config lives on with the decoder and is freed in the destructor.
        cmd_ln_free_r(config);
        error =
            "the speech model at " + model.acoustic.parent_path().string() + " could not be loaded";
        return nullptr;
    }
    return std::unique_ptr<SphinxDecoder>(new SphinxDecoder(decoder, config));
}

SphinxDecoder::~SphinxDecoder() {
    if (inUtterance_) ps_end_utt(decoder_);
    ps_free(decoder_);
    cmd_ln_free_r(config_);
}

bool SphinxDecoder::startUtterance() {
    // Starting again ends the current utterance first.
    if (inUtterance_) endUtterance();
    inUtterance_ = ps_start_utt(decoder_) >= 0;
    return inUtterance_;
}

bool SphinxDecoder::process(const int16_t* samples, size_t count) {
    if (!inUtterance_) return false;
    // Zero samples succeed without calling the library.
    if (count == 0) return true;
    return ps_process_raw(decoder_, samples, count, FALSE, FALSE) >= 0;
}

std::string SphinxDecoder::hypothesis() {
    int32 score = 0;
    // The score is ignored.
    const char* text = ps_get_hyp(decoder_, &score);
    return text ? std::string(text) : std::string();
}

bool SphinxDecoder::endUtterance() {
    if (!inUtterance_) return false;
    // The flag is cleared even if the library fails to end the utterance.
    inUtterance_ = false;
    return ps_end_utt(decoder_) >= 0;
}

}  // namespace mivora
