// Truth values shared by both polynomial forms.
#ifndef BOOLEENS_H
#define BOOLEENS_H

enum Bool { False = 0, True = 1 };

#endif
