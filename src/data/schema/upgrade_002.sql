-- Version 2: the recipient's and the sender's names in the form they are searched by
-- (lower case, without accents), so that every engine finds "Ñandú" by "nandu".
-- The program keeps them on every save; the rows already there are filled by code
-- (version_esquema.cpp) after these statements. Twice the name's width: "ß" becomes "ss".

ALTER TABLE BUL00001 ADD COLUMN receptorBusqueda varchar(400);

ALTER TABLE BUL00001 ADD COLUMN remitenteBusqueda varchar(400);
