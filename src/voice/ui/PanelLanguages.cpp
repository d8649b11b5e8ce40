/*
 * Fills a PanelLanguages for a window mode from the language store, choosing the source list and
 * the stored codes according to the mode.
 */
#include "voice/ui/PanelLanguages.h"

#include "core/language/LanguageManger.h"

namespace mivora {

PanelLanguages PanelLanguages::forMode(uint64_t mode, const LanguageManger& store) {
    PanelLanguages l;
    l.targetNames = store.getLanguageNameList(kTargetList);
    // The target pop-up always offers the target list; only the source side and the opening codes
    // depend on the mode.
    switch (mode) {
        case 2:
            l.sourceNames = store.getLanguageNameList(kSourceList);
            l.sourceName = store.getLanguageName(kSourceList, store.orcFromLanguage());
            l.targetName = store.getLanguageName(kTargetList, store.orcToLanguage());
            l.fromLanguage = store.orcFromLanguage();
            l.toLanguage = store.orcToLanguage();
            break;
        // The source pop-up offers exactly one item, the name codeName returns for the literal,
        // while fromLanguage still comes from the OCR source code.
        case 3:
            l.sourceName = store.codeName("自动");
            l.sourceNames = {l.sourceName};
            l.targetName = store.getLanguageName(kTargetList, store.tranToLanguage());
            l.fromLanguage = store.orcFromLanguage();
            l.toLanguage = store.tranToLanguage();
            break;
        // Modes 0 and 1 and every unlisted number take the dictation list and the ASR names and
        // codes.
        default:
            l.sourceNames = store.getLanguageNameList(kDictationList);
            l.sourceName = store.getAsrLanguageName();
            l.targetName = store.getAsrToLanguageName();
            l.fromLanguage = store.audioLanguage();
            l.toLanguage = store.audioToLanguage();
            break;
    }
    return l;
}

}  // namespace mivora
