/*
 * Keeps one callback for the whole process; a later install replaces it, while copies already
 * handed out stay as they were.
 */
#include "foundation/task_folder_follower.h"

#include <utility>

namespace corvasta {

namespace {

TTaskFolderFollower& Follower()
{
    static TTaskFolderFollower follower;
    return follower;
}

}  // namespace

void InstallTaskFolderFollower(TTaskFolderFollower follower)
{
    Follower() = std::move(follower);
}

TTaskFolderFollower InstalledTaskFolderFollower()
{
    return Follower();
}

}  // namespace corvasta
