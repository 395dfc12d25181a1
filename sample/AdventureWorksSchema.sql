-- The sample database: products, their documents and the link between them, shaped like the
-- Production schema of SQL Server's usual sample database.

CREATE TABLE Production.Product(
    ProductID int IDENTITY(1,1) NOT NULL,
    Name nvarchar(50) NOT NULL,
    ProductNumber nvarchar(25) NOT NULL,
    MakeFlag bit NOT NULL CONSTRAINT DF_Product_MakeFlag DEFAULT ((1)),
    FinishedGoodsFlag bit NOT NULL CONSTRAINT DF_Product_FinishedGoodsFlag DEFAULT ((1)),
    Color nvarchar(15) NULL,
    SafetyStockLevel smallint NOT NULL,
    ReorderPoint smallint NOT NULL,
    StandardCost money NOT NULL,
    ListPrice money NOT NULL,
    Size nvarchar(5) NULL,
    Weight decimal(8, 2) NULL,
    DaysToManufacture int NOT NULL,
    ProductLine nchar(2) NULL,
    Class nchar(2) NULL,
    Style nchar(2) NULL,
    SellStartDate datetime NOT NULL,
    SellEndDate datetime NULL,
    DiscontinuedDate datetime NULL,
    rowguid uniqueidentifier NOT NULL CONSTRAINT DF_Product_rowguid DEFAULT (newid()),
    ModifiedDate datetime NOT NULL CONSTRAINT DF_Product_ModifiedDate DEFAULT (getdate()),
    CONSTRAINT PK_Product_ProductID PRIMARY KEY CLUSTERED (ProductID ASC),
    CONSTRAINT AK_Product_Name UNIQUE NONCLUSTERED (Name ASC),
    CONSTRAINT AK_Product_ProductNumber UNIQUE NONCLUSTERED (ProductNumber ASC),
    CONSTRAINT CK_Product_SafetyStockLevel CHECK (SafetyStockLevel > 0),
    CONSTRAINT CK_Product_ReorderPoint CHECK (ReorderPoint > 0),
    CONSTRAINT CK_Product_StandardCost CHECK (StandardCost >= 0.00),
    CONSTRAINT CK_Product_ListPrice CHECK (ListPrice >= 0.00),
    CONSTRAINT CK_Product_Weight CHECK (Weight > 0.00),
    CONSTRAINT CK_Product_DaysToManufacture CHECK (DaysToManufacture >= 0),
    CONSTRAINT CK_Product_ProductLine CHECK (upper(ProductLine) IN ('R', 'M', 'T', 'S') OR ProductLine IS NULL),
    CONSTRAINT CK_Product_Class CHECK (upper(Class) IN ('H', 'M', 'L') OR Class IS NULL),
    CONSTRAINT CK_Product_Style CHECK (upper(Style) IN ('U', 'M', 'W') OR Style IS NULL),
    CONSTRAINT CK_Product_SellEndDate CHECK (SellEndDate >= SellStartDate OR SellEndDate IS NULL)
) ON [PRIMARY]
GO

CREATE TABLE Production.Document(
    DocumentID int IDENTITY(1,1) NOT NULL,
    Title nvarchar(50) NOT NULL,
    FileName nvarchar(400) NOT NULL,
    FileExtension nvarchar(8) NOT NULL,
    Revision nchar(5) NOT NULL,
    ChangeNumber int NOT NULL CONSTRAINT DF_Document_ChangeNumber DEFAULT ((0)),
    Status tinyint NOT NULL,
    DocumentSummary nvarchar(max) NULL,
    Document varbinary(max) NULL,
    ModifiedDate datetime NOT NULL CONSTRAINT DF_Document_ModifiedDate DEFAULT (getdate()),
    CONSTRAINT PK_Document_DocumentID PRIMARY KEY CLUSTERED (DocumentID ASC),
    CONSTRAINT CK_Document_Status CHECK (Status >= 1 AND Status <= 3)
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE Production.ProductDocument(
    ProductID int NOT NULL,
    DocumentID int NOT NULL,
    ModifiedDate datetime NOT NULL CONSTRAINT DF_ProductDocument_ModifiedDate DEFAULT (getdate()),
    CONSTRAINT PK_ProductDocument_ProductID_DocumentID PRIMARY KEY CLUSTERED (ProductID ASC, DocumentID ASC),
    CONSTRAINT FK_ProductDocument_Product_ProductID FOREIGN KEY (ProductID)
        REFERENCES Production.Product (ProductID),
    CONSTRAINT FK_ProductDocument_Document_DocumentID FOREIGN KEY (DocumentID)
        REFERENCES Production.Document (DocumentID)
) ON [PRIMARY]
GO
