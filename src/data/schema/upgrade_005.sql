-- Version 5: the office's saved sheet profiles, shared by every workstation. A profile is
-- rows of (name, setting, value): which sheet title fills each field ("columna:6"), the fixed
-- value of a field the sheet lacks ("valor:28"), the weight unit and the distribution mode.

CREATE TABLE IF NOT EXISTS BUL00027 (
  nombre varchar(100) NOT NULL,
  clave varchar(40) NOT NULL,
  valor varchar(1000),
  PRIMARY KEY (nombre, clave)
);
