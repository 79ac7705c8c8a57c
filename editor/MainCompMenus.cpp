#include "editor/MainComp.h"

// The bank transfers and the bank, program, SEND, EDIT and FILE menus.

void MainComp::showBankFileMenu() {}

void MainComp::showCategoryPopup (int, int, int) {}

void MainComp::showEditMenu() {}

void MainComp::showFactoryBankMenu() {}

void MainComp::showFileMenu() {}

void MainComp::showProgramMenu (int, int) {}

void MainComp::showSendMenu() {}

void MainComp::showTransferMenu() {}

void MainComp::startBankTransfer (int, int) {}

void MainComp::scheduleBankTransmit (int, int, int) {}

void MainComp::closeTransferProgress() {}

void MainComp::requestEditBuffer() {}

void MainComp::sendEditBuffer() {}

void MainComp::copyCurrentProgram() {}

void MainComp::pasteProgram (bool, int, int) {}

void MainComp::timerCallback() {}
