import QtQuick

// How to reach the makers.
InfoDialog {
    objectName: "contactDialog"
    icon: "mail_outline"
    heading: "Əlaqə"
    Paragraph { text: "Suallar, təkliflər və dəstək üçün Brelmont komandası ilə əlaqə saxlayın." }
    KeyValue { label: "Developer"; value: "Brelmont" }
    KeyValue { label: "E-poçt"; value: "support@brelmont.example" }
    KeyValue { label: "Veb"; value: "https://brelmont.example" }
    KeyValue { label: "Dəstək"; value: "7/24 texniki dəstək" }
    Paragraph { text: "Bu alət daxili istifadə üçün nəzərdə tutulub — restoran POS printer marşrutlaşmasını sınamaq və diaqnostika üçün." }
}
