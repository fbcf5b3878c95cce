// Where the show's data folder is (sound track, textures, effect files, camera
// paths, font), and the path of a file in it.
//  - dataPath(name): the file `name`, named as the show names it
//    ("textures/1-1.jpg"), inside the data folder demoState.dataFolder.
//    Unchanged while that is "" (the working folder, the default) and for
//    absolute names.
//  - holdsShowData(folder): the folder has the show's "textures" folder, the
//    one part the show cannot start without. Anything else missing or damaged
//    (a texture inside, the music/ or cgeffects/ folder, the camera paths,
//    the font) still counts: each gets its own handling by its loader.
//  - chooseDataFolder: TOLMIRE_DATA's folder when that is set (it must hold the
//    data: it overrides both others); else the working folder when it holds the
//    data; else the installation's own folder (`installed`, the share/tolmire
//    folder beside the program's bin/; "" when unknown) when it does. When none
//    holds the data, `found` is false and `looked` says in one line where it
//    looked.
//  - locateShowData(): chooseDataFolder with this process's environment, working
//    folder and installation; on success the folder goes into
//    demoState.dataFolder.
// The debug outputs are not data: they always go to the working folder.
#pragma once
#include <string>

struct DataFolderChoice {
    bool found = false;
    std::string folder;   // "" for the working folder
    std::string looked;   // where it looked, when nothing was found
};

std::string dataPath(const char* name);
bool holdsShowData(const std::string& folder);

DataFolderChoice chooseDataFolder(const char* dataVariable, const std::string& workingFolder,
                                  const std::string& installed, bool (*holdsData)(const std::string&));
// The data folder of an installation whose program lies in `programFolder`.
std::string installedDataFolder(const std::string& programFolder);
DataFolderChoice locateShowData();
