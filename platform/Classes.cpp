#include "Classes.h"

void TPersistent::Assign(TPersistent* Source)
{
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    throw EConvertError(std::string("Cannot assign a nil to a ") + ClassName());
}

void TPersistent::AssignTo(TPersistent* Dest)
{
    throw EConvertError(std::string("Cannot assign a ") + ClassName() + " to a " +
                        (Dest ? Dest->ClassName() : "nil"));
}
