#pragma once

// Marks, on the stack, an operation that copies built-in program data. It
// holds nothing and has no effect on the copy.
class BankFolder
{
public:
    BankFolder() = default;
    ~BankFolder() = default;

    BankFolder (const BankFolder&) = delete;
    BankFolder& operator= (const BankFolder&) = delete;
};
